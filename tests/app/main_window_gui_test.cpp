// The main window without a server: its menu, keys, size, the idle clock,
// the progress bar and the navigation rules as the window applies them.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <filesystem>
#include <functional>

#include "app/easy_sign_in_dialog.h"
#include "app/sign_in_clock.h"
#include "app/sign_in_panel.h"
#include "app/user_key.h"
#include "platform/registry.h"
#include "testkit/demo/x_screen.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/window_driving.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"
#include "token/token_info.h"
#include "vault/items/vault_item.h"
#include "vault/soft_token/soft_token_store.h"

namespace {

using AppTest::MainWindowTest;
using AppTest::PumpUntil;

// Checks the window as SetUp leaves it, shown and with nothing entered. The panel has to fill the
// whole client area, or the browser below it would show.
TEST_F(MainWindowTest, StartsAsTheSignInPanelOverTheBrowser) {
    EXPECT_EQ(window->GetTitle(), "Tolvane Learning System");
    EXPECT_EQ(window->GetMinSize(), wxSize(750, 600));
    // The test display's work area holds 1050 x 750.
    EXPECT_EQ(window->GetSize(), wxSize(1050, 750));
    EXPECT_FALSE(window->IsMaximized());
    EXPECT_TRUE(window->panel()->IsShown());
    EXPECT_EQ(window->panel()->GetSize(), window->client()->GetClientSize());
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_FALSE(window->printPageButton()->IsShown());
    EXPECT_FALSE(window->ProgressShown());
    EXPECT_EQ(wxWindow::FindFocus(), window->panel()->tolvaneIdEdit());
    // The terms set at start reach the token layer's texts.
    EXPECT_EQ(Varnock::TokenKindText(Varnock::TokenId{{0x01, 0, 0, 0, 7}}), "Varnock Token");
    // The product's name in this text is a term that the program hands over at start, so an
    // earlier use would not have it yet.
    EXPECT_EQ(Varnock::NotFoundText(), "Varnock not found.");
    AppTest::SavePicture(window, "main_window");
}

// Making the browser is most of a start's work: a window shows its panel
// first, makes the browser after the first paint, and keeps it below.
TEST_F(MainWindowTest, TheBrowserIsMadeBelowThePanelAfterTheFirstPaint) {
    // A second window is needed: SetUp has already used the browser of the fixture's window, so
    // the moment before it is made is past there.
    auto* fresh = new CTolvaneDlg;
    EXPECT_FALSE(fresh->BrowserMade());
    fresh->Show();
    ASSERT_TRUE(PumpUntil([fresh] { return fresh->BrowserMade(); }));
    AppTest::PumpFor(300);  // the page behind has its turn to draw
    // Taken from the drawn window, because IsShown stays true for a panel that another window
    // covers.
    wxImage picture = Guikit::Picture(fresh);
    ASSERT_TRUE(picture.IsOk());
    // The button's screen position less the window's gives its place in the picture. The point
    // lies 8 pixels in from the left edge at half height, clear of the label.
    wxButton* signIn = fresh->panel()->signInButton();
    // Beside the button's label, on its blue.
    const wxPoint centre = signIn->GetScreenRect().GetPosition() - fresh->GetScreenPosition() +
                           wxPoint(8, signIn->GetSize().y / 2);
    const wxColour seen(picture.GetRed(centre.x, centre.y), picture.GetGreen(centre.x, centre.y),
                        picture.GetBlue(centre.x, centre.y));
    EXPECT_NE(seen, *wxWHITE) << "the browser covers the sign-in panel";
    // White would be the blank page of the browser. More blue than red is enough to recognise the
    // button without fixing its exact shade.
    EXPECT_GT(seen.Blue(), seen.Red());
    fresh->Destroy();
}

TEST_F(MainWindowTest, MenuEndsWithAboutAndSignOut) {
    wxMenu* menu = window->GetMenuBar()->GetMenu(0);
    size_t count = menu->GetMenuItemCount();
    // Positions are counted from the end, so entries before these three do not matter. With fewer
    // than three, count - 3 would wrap round, as size_t has no negative values.
    ASSERT_GE(count, 3u);
    EXPECT_TRUE(menu->FindItemByPosition(count - 3)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(count - 2)->GetId(), CTolvaneDlg::kAboutCommand);
    EXPECT_EQ(menu->FindItemByPosition(count - 2)->GetItemLabel(), "&About Tolvane...");
    EXPECT_EQ(menu->FindItemByPosition(count - 1)->GetId(), CTolvaneDlg::kSignOutCommand);
    EXPECT_EQ(menu->FindItemByPosition(count - 1)->GetItemLabel(), "Sign Out");

    // Sign Out works when nobody is signed in, and when somebody is.
    window->OnSysCommand(CTolvaneDlg::kSignOutCommand);
    EXPECT_TRUE(SignedOutState());
    PretendSignedIn(true);
    // Both fields are filled so that the sign-out has something to empty. It clears the password
    // but keeps the ID, which decides where the caret goes.
    window->panel()->tolvaneIdEdit()->ChangeValue("T100");
    window->panel()->passwordEdit()->ChangeValue("secret");
    wxCommandEvent command(wxEVT_MENU, CTolvaneDlg::kSignOutCommand);
    // The same command as before, now sent as a menu event, so the binding in the window is tested
    // along with the handler.
    window->ProcessWindowEvent(command);
    EXPECT_TRUE(SignedOutState());
    EXPECT_TRUE(window->panel()->PasswordEdit().IsEmpty());
    // With the Tolvane ID filled in, the caret waits in the emptied password.
    EXPECT_EQ(wxWindow::FindFocus(), window->panel()->passwordEdit());

    // Set up before the command, because the dialog is modal: OnSysCommand does not return until
    // this handler has ended it.
    Guikit::OnNextModal([](wxDialog& about) {
        EXPECT_EQ(about.GetTitle(), "About Tolvane");
        AppTest::SavePicture(&about, "about");
        about.EndModal(wxID_OK);
    });
    window->OnSysCommand(CTolvaneDlg::kAboutCommand);
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow) {
    bool closed = false;
    window->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        closed = true;
        // The veto keeps the window alive even when a key does ask for a close, so the checks
        // below and TearDown still have a window to work with.
        event.Veto();
    });
    const std::vector<wxWindow*> targets = {window, window->panel()->tolvaneIdEdit(),
                                            window->browser().GetWindow()};
    for (wxWindow* target : targets) {
        for (int key : {WXK_ESCAPE, WXK_RETURN}) {
            // wxWidgets handles one key press in these three stages, and a close could be attached
            // to any of them. Three targets, two keys and three stages make 18 events.
            for (wxEventType type : {wxEVT_CHAR_HOOK, wxEVT_KEY_DOWN, wxEVT_CHAR}) {
                wxKeyEvent event(type);
                event.m_keyCode = key;
                event.SetEventObject(target);
                target->HandleWindowEvent(event);
            }
        }
    }
    // A close may be queued instead of done at once, so the event loop gets a turn before the
    // check.
    AppTest::PumpFor(50);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->IsShown());
}

// Each timer call counts as one idle second, so the test sets the counter near the limit and calls
// the handler itself instead of waiting.
TEST_F(MainWindowTest, IdleLimitsSignOut) {
    struct Case {
        const char* name;
        bool student;
        int limit;
    };
    for (const Case& c : {Case{"student", true, 3600}, Case{"token", false, 1800}}) {
        PretendSignedIn(c.student);
        // For a student the count starts at 3598: the first tick makes it 3599 and nothing
        // happens, the second makes it 3600 and signs out. For a token it goes 1798, 1799, 1800.
        window->State().idle_seconds = c.limit - 2;
        window->OnTimer(App::kIdleTimer);
        EXPECT_TRUE(window->State().signed_in) << c.name << " at " << c.limit - 1;
        EXPECT_FALSE(window->panel()->IsShown()) << c.name;
        window->OnTimer(App::kIdleTimer);
        EXPECT_TRUE(SignedOutState()) << c.name << " at " << c.limit;
        EXPECT_EQ(window->State().idle_seconds, 0) << c.name;
    }

    // An allowed navigation starts the count again; about:blank does not.
    PretendSignedIn(false);
    // One second short of the token's limit, so the next tick would sign out. about:blank leaves
    // it there, the class page sets it to 0, and the tick at the end makes it 1.
    window->State().idle_seconds = 1799;
    EXPECT_TRUE(window->FilterNavigation("about:blank"));
    EXPECT_EQ(window->State().idle_seconds, 1799);
    EXPECT_TRUE(window->FilterNavigation("https://www.tolvane.test/class"));
    EXPECT_EQ(window->State().idle_seconds, 0);
    window->OnTimer(App::kIdleTimer);
    EXPECT_TRUE(window->State().signed_in);
}

// Every error text of the panel stays eleven idle seconds, however long the
// panel waited before it.
TEST_F(MainWindowTest, SignInErrorGoesAfterElevenIdleSeconds) {
    // `idleBefore` is the idle count at the moment the message appears. With 30 or 300 it is
    // already past eleven, so a message measured against the old count would vanish at the next
    // tick.
    struct Case {
        const char* name;
        int idleBefore;
        std::function<void()> show;
        const char* text;
    };
    CParentSignInDlg* panel = window->panel();
    auto click = [panel](const wxString& id, const wxString& password) {
        panel->tolvaneIdEdit()->ChangeValue(id);
        panel->passwordEdit()->ChangeValue(password);
        Guikit::Click(panel->signInButton());
    };
    const Case cases[] = {
        {"wrong password after a sign-out", 0,
         [this] {
             window->SignOut();
             window->panel()->SetErrorText("Wrong password.");
         },
         "Wrong password."},
        {"empty Tolvane ID on a fresh panel", 0, [&] { click("", "pw"); }, "Please enter your Tolvane ID."},
        {"empty Tolvane ID after a long wait", 30, [&] { click("", "pw"); }, "Please enter your Tolvane ID."},
        {"empty password after a long wait", 300, [&] { click("T100", ""); }, "Please enter your password."},
        {"a second message five seconds after a first", 0,
         [&] {
             click("", "pw");
             // Five seconds pass between the two messages. If the second did not start the count
             // again, it would go after six more ticks, at 5 + 6 = 11, and not last the ten ticks
             // checked below.
             for (int i = 0; i < 5; ++i) window->OnTimer(App::kIdleTimer);
             click("T100", "");
         },
         "Please enter your password."},
    };
    for (const Case& c : cases) {
        window->SignOut();
        // Set after SignOut, which clears what the previous case left behind and would overwrite
        // the count.
        window->State().idle_seconds = c.idleBefore;
        c.show();
        if (&c == &cases[0]) AppTest::SavePicture(window, "sign_in_error");
        // The text must survive ten ticks and be gone after the eleventh, so both sides of the
        // limit are checked.
        for (int i = 0; i < 10; ++i) window->OnTimer(App::kIdleTimer);
        EXPECT_EQ(window->panel()->ErrorText(), c.text) << c.name;
        window->OnTimer(App::kIdleTimer);
        EXPECT_EQ(window->panel()->ErrorText(), "") << c.name;
    }
}

// Follows one request bar from its start to its end. The timer handler is called directly, so the
// positions depend on the number of ticks and not on the clock.
TEST_F(MainWindowTest, RequestProgress) {
    window->StartProgress(App::kRequestProgressTimer);
    EXPECT_TRUE(window->ProgressShown());
    EXPECT_EQ(window->State().progress_timer, App::kRequestProgressTimer);
    // A page load meanwhile starts no second bar.
    window->StartProgress(App::kPageProgressTimer);
    EXPECT_EQ(window->State().progress_timer, App::kRequestProgressTimer);
    struct Tick {
        int ticks;
        int position;
    };
    // The ticks add up across the rows: position 60 after 6, 600 after 60, 610 after 61 and 951
    // after 461. The early pace of ten a tick would have reached 4610 by then, so the bar slows
    // down while the reply is still awaited.
    for (Tick t : {Tick{6, 60}, Tick{54, 600}, Tick{1, 610}, Tick{400, 951}}) {
        for (int i = 0; i < t.ticks; ++i) window->OnTimer(App::kRequestProgressTimer);
        EXPECT_EQ(window->ProgressPosition(), t.position);
    }
    AppTest::SavePicture(window, "progress_bar");
    PretendSignedIn(true);
    // PretendSignedIn hides the panel, so it has to be shown again for the bar's end to have
    // something to hide.
    window->panel()->Show();
    window->State().request_done = true;
    // A finished request does not take the bar away at once: two ticks later the bar and panel are
    // still there, and the third removes both.
    window->OnTimer(App::kRequestProgressTimer);
    window->OnTimer(App::kRequestProgressTimer);
    EXPECT_TRUE(window->ProgressShown());
    EXPECT_TRUE(window->panel()->IsShown());
    window->OnTimer(App::kRequestProgressTimer);
    EXPECT_FALSE(window->ProgressShown());
    // Zero means that no progress timer is running, which lets the next StartProgress show a bar
    // again.
    EXPECT_EQ(window->State().progress_timer, 0);
    // Signed in: the page has loaded, the panel goes.
    EXPECT_FALSE(window->panel()->IsShown());
}

TEST_F(MainWindowTest, FilterNavigationTable) {
    // `signsOut` and `handsOver` are what follows a refusal: the user is signed out, or the link
    // goes to the vault link handler. An allowed address does neither.
    struct Case {
        const char* url;
        bool allowed;
        bool signsOut;
        bool handsOver;
    };
    const Case cases[] = {
        {"about:blank", true, false, false},
        {"https://www.tolvane.test/lessons/1", true, false, false},
        {"https://www.tolvane.test/", false, true, false},
        {"https://signin.tolvane.test/SignIn/index.html", false, true, false},
        {"vnv://vault.tolvane.test/?session=020000000001", false, false, true},
    };
    for (const Case& c : cases) {
        // Repeated for each case, since a case that signs out would leave the next one with nobody
        // signed in.
        PretendSignedIn(true);
        links.clear();
        EXPECT_EQ(window->FilterNavigation(c.url), c.allowed) << c.url;
        // What a refusal does runs after the browser's signal returns.
        EXPECT_TRUE(window->State().signed_in) << c.url;
        // The sign-out and the hand-over are queued by FilterNavigation, so they show only after
        // the event loop has run.
        AppTest::PumpFor(20);
        EXPECT_EQ(!window->State().signed_in, c.signsOut) << c.url;
        // Checked with ASSERT, because the lines below read links[0].
        ASSERT_EQ(links.size(), c.handsOver ? 1u : 0u) << c.url;
        if (c.handsOver) {
            EXPECT_EQ(links[0].kind, Varnock::kVaultLinkSession);
            EXPECT_EQ(links[0].host, "vault.tolvane.test");
            EXPECT_EQ(links[0].value, "020000000001");
        }
    }
}

}  // namespace

namespace {

TEST_F(MainWindowTest, WelcomeAskedAtAFirstStartUnlessSoftTokensAreStored) {
    // A whole program start in short: a new window is shown, given 600 ms, well past the
    // question's delay, and destroyed. The last pump lets the delayed deletion of the window
    // finish.
    auto start = [] {
        auto* second = new CTolvaneDlg;
        second->Show();
        AppTest::PumpFor(600);  // the question waits 100 ms
        second->Destroy();
        AppTest::PumpFor(50);
    };
    // No user key yet: asked ("Student" changes nothing).
    std::filesystem::remove_all(configHome + "/SOFTWARE");
    // SetUp saved a school ID, so the user key was there. With its folder removed, the next window
    // takes this for a first start.
    bool asked = false;
    // Has to be in place before start(), which only pumps events and would leave the question
    // open.
    Guikit::OnNextModal([&](wxDialog& welcome) {
        asked = welcome.GetTitle() == "Welcome to Tolvane";
        welcome.EndModal(wxID_CANCEL);
    });
    start();
    EXPECT_TRUE(asked);

    // A soft token on this computer: never asked, the request taken all the same.
    Varnock::SoftTokenAssociation record;
    record.token_id = Varnock::TokenId{{0xF1, 0, 0, 0, 3}};
    record.host = "vault.tolvane.test";
    record.account = "ann";
    record.loaded = 1;
    ASSERT_EQ(Varnock::WriteSoftTokenFile(record), 0);
    // This value asks for the welcome at the next start. The soft token stops the question, but
    // the start must still use up the request, or it would come back later.
    ASSERT_EQ(Platform::WriteRegistryString(App::kUserKeyPath, "ShowWelcome", "1"), 0);
    start();
    EXPECT_TRUE(Guikit::OpenModals().empty());
    // Taking the request also clears it, so false here shows that the window has already taken it.
    EXPECT_FALSE(App::TakeShowWelcome());
}

// The window manager's close of the window, while the welcome question is
// open, ends the question and closes the window.
TEST_F(MainWindowTest, TheWindowClosesWhileTheWelcomeQuestionIsOpen) {
    std::filesystem::remove_all(configHome + "/SOFTWARE");
    auto* second = new CTolvaneDlg;
    int closes = 0;
    // Counts the closes and refuses them, so that `second` stays valid for the checks after the
    // question has ended.
    second->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++closes;
        event.Veto();  // the test destroys it
    });
    bool ended = false;
    Guikit::OnNextModal([&](wxDialog& welcome) {
        ASSERT_EQ(welcome.GetTitle(), "Welcome to Tolvane");
        // What the window manager sends for the window's close box.
        Demo::XScreen screen;
        ASSERT_TRUE(screen.Open());
        // The request goes through the X server to the main window's own X window, not to the
        // dialog, so it takes the same way as a click on the close box.
        screen.Close(gdk_x11_window_get_xid(gtk_widget_get_window(second->m_widget)));
        // This runs inside the modal handler, so the events are pumped here. If the question is
        // still open after three seconds, the handler ends it, so that a failure is reported and
        // the test does not hang.
        ended = PumpUntil([&] { return !welcome.IsModal(); }, 3000);
        if (!ended) welcome.EndModal(wxID_CANCEL);
    });
    second->Show();
    // The close reaches the window only after the question has ended, so it may come a little
    // after `ended` is set.
    EXPECT_TRUE(PumpUntil([&] { return closes > 0; }));
    EXPECT_TRUE(ended) << "the question stayed open";
    // The one click must give one close, not a second when the modal loop has ended.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(second->State().progress_timer, 0) << "no sign-in started";
    second->Destroy();
    AppTest::PumpFor(50);
}

TEST_F(MainWindowTest, VaultLinkThroughTheRealTokenClient) {
    std::vector<int> results;
    // Replaces the fixture's recording handler with one that passes the link to the window's own
    // token client and keeps its answer.
    window->SetVaultLinkHandler([&](const Varnock::VaultLink& link) {
        results.push_back(window->tokenClient().ProcessVaultLink(link));
        return results.back();
    });
    // A query nobody knows: nothing to do. A session value that is no
    // session code: refused without a word (the window shows nothing either).
    EXPECT_FALSE(window->FilterNavigation("vnv://vault.tolvane.test/?unknown=1"));
    EXPECT_FALSE(window->FilterNavigation("vnv://vault.tolvane.test/?session=010000000001"));
    ASSERT_TRUE(AppTest::PumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], 0);
    // The host and the form are the same as in a link with a good session; only the value is
    // refused. The code goes back to the caller and no message box appears.
    EXPECT_EQ(results[1], 87);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_TRUE(window->panel()->IsShown());
}

TEST_F(MainWindowTest, EasySignInChecksItsFields) {
    // The dialog is modal, so all its checks run in this handler, which is registered before the
    // click that opens it.
    Guikit::OnNextModal([this](wxDialog& dialog) {
        // The cast holds because the click below opens this dialog; the title check that follows
        // confirms it.
        auto& easy = static_cast<CEasySignInSetupDlg&>(dialog);
        EXPECT_EQ(easy.GetTitle(), "Create an Easy Sign In");
        AppTest::SavePicture(&easy, "easy_sign_in");
        // Nothing filled: the new user name gets the caret.
        EXPECT_FALSE(easy.ValidateEasySignIn());
        EXPECT_EQ(wxWindow::FindFocus(), easy.edit(App::kNewUserName));
        // Passwords differing only in case: the box, both emptied.
        const wxString values[] = {"kim", "Secret", "secret", "T100", "old"};
        // The values stand in the order of the EasyField numbers, so "Secret" and "secret" land in
        // the two new password fields. A change in that enumeration has to be followed here.
        for (int i = 0; i < App::kEasyFieldCount; ++i) easy.edit(App::EasyField(i))->ChangeValue(values[i]);
        // The answer must be scripted before the validation, which shows its box and waits for a
        // reply.
        Guikit::ScriptMessageBoxes({wxOK});
        EXPECT_FALSE(easy.ValidateEasySignIn());
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Passwords do Not Match");
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
                  "The new passwords do not match. Please enter your new password again.");
        // The box belongs to the dialog and not to the main window, so it stays in front of the
        // dialog that it blocks.
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].parent, &easy);
        EXPECT_EQ(easy.edit(App::kNewPassword)->GetValue(), "");
        EXPECT_EQ(easy.edit(App::kNewPasswordAgain)->GetValue(), "");
        // Both entries are gone, so the caret goes to the first of the two, ready for typing the
        // password again.
        EXPECT_EQ(wxWindow::FindFocus(), easy.edit(App::kNewPassword));
        easy.EndModal(wxID_CANCEL);
    });
    // Returns only after the handler above has ended the dialog.
    Guikit::Click(window->panel()->easySignInButton());
}

}  // namespace
