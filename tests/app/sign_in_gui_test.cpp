// The three sign-ins against the sign-in server (the shared HTTPS test
// server): the student sign-in and its browser form post, the easy sign-in
// setup, and the token sign-in: up to the hand-over of its session link, and
// once whole, through the secure sign-in with a simulated token.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "account/service/account_form.h"
#include "account/panels.h"
#include "account/sign_in/web_auth_dlg.h"
#include "account/sign_in/web_auth_engine.h"
#include "app/app_settings.h"
#include "app/easy_sign_in_dialog.h"
#include "app/https_request.h"
#include "app/navigation_rules.h"
#include "app/sign_in_panel.h"
#include "app/user_key.h"
#include "platform/registry.h"
#include "testkit/account_test_service.h"
#include "testkit/https_test_server.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_login_service.h"
#include "testkit/vault_test_server.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/window_driving.h"
#include "tests/guikit/guikit.h"

namespace {

using AppTest::PumpUntil;
using Testkit::HttpReply;

// The box text for a request that cannot be started at all. It differs from "There was an error
// connecting to the server.", which the panel shows when a reply came but held neither a message
// nor a URL.
constexpr char kFailedText[] =
    "There was an error while connecting to the server. Please check your Internet connection and try again.";

// A window of a test's own, destroyed however the test ends: left behind,
// it would carry on into the next test and show its message boxes there.
struct OwnWindow {
    // The window is created together with the struct, so a test declares an OwnWindow only once
    // the settings and simulated devices that the window needs at its creation are in place.
    CTolvaneDlg* const window = new CTolvaneDlg;
    ~OwnWindow() {
        // Destroy() on a top-level window only queues the deletion for the event loop. Pumping
        // here lets it happen before the test's earlier locals and the fixture's server go away.
        window->Destroy();
        AppTest::PumpFor(50);
    }
};

// Adds a sign-in server to the main window fixture. SetUp points the program's host setting at
// that server and gives it the two landing pages; the tests route the replies of the sign-in paths
// themselves and then drive the panel.
class SignInTest : public AppTest::MainWindowTest {
protected:
    void SetUp() override {
        AppTest::MainWindowTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start. The address is read only after the start.
        ASSERT_TRUE(server.StartHttps());
        AppTest::SetSetting("app", "signin_host", server.HostPort());
        server.Route("GET", "/home", HttpReply::Text(200, "<html><body>home</body></html>", "text/html"));
        server.Route("GET", "/teacher",
                     HttpReply::Text(200, "<html><body>teacher</body></html>", "text/html"));
    }

    // The "*" lets one helper serve both the POST of the student sign-in and the GET of the token
    // sign-in; a test that cares about the method checks it in the request log. Table tests call
    // this once per row, replacing the previous row's reply.
    void Reply(const std::string& path, const std::string& json) {
        server.Route("*", path, HttpReply::Json(200, json));
    }

    // Types into the panel and clicks Sign In, as a student does.
    void SignIn(const wxString& id, const wxString& password) {
        // ChangeValue, unlike SetValue, sends no text event, so filling the fields triggers no
        // handler and the click is what starts the sign-in.
        window->panel()->tolvaneIdEdit()->ChangeValue(id);
        window->panel()->passwordEdit()->ChangeValue(password);
        Guikit::Click(window->panel()->signInButton());
    }

    // Matches the path exactly and keeps the server's order, so element 0 is the earliest logged
    // request. The result holds copies, which stay valid after ClearRequests.
    std::vector<Testkit::HttpRequest> RequestsTo(const std::string& path) {
        std::vector<Testkit::HttpRequest> out;
        for (const Testkit::HttpRequest& r : server.Requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }

    // No bar running. (A page load that starts after the request's bar has
    // finished clears request done again and never sets it.)
    bool Settled() { return window->State().progress_timer == 0; }

    Testkit::HttpsTestServer server;
};

// The two cases fix the order of the checks: the ID is looked at before the password, and the
// focus moves to the field that is missing. Each case fills the other field, so the message can
// only come from the empty one.
TEST_F(SignInTest, EmptyFieldsSendNothingAndSaySo) {
    SignIn("", "pw");
    EXPECT_EQ(wxWindow::FindFocus(), window->panel()->tolvaneIdEdit());
    EXPECT_EQ(window->panel()->ErrorText(), "Please enter your Tolvane ID.");
    SignIn("T100", "");
    EXPECT_EQ(wxWindow::FindFocus(), window->panel()->passwordEdit());
    EXPECT_EQ(window->panel()->ErrorText(), "Please enter your password.");
    AppTest::SavePicture(window, "sign_in_panel_empty_password");
    // Gives a wrongly started request time to reach the server; without the wait, a count of zero
    // would prove little.
    AppTest::PumpFor(100);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SignInTest, EasySignInSaysWhichFieldIsEmpty) {
    wxString said[2];
    // The handler must be registered before the click below, because that click does not return
    // until the dialog has ended. The texts are therefore copied into said and compared once the
    // dialog is closed.
    Guikit::OnNextModal([&](wxDialog& dialog) {
        auto& easy = static_cast<CEasySignInSetupDlg&>(dialog);
        Guikit::Click(easy.FindWindow(wxID_OK));
        said[0] = easy.errorText()->GetLabel();
        // The red line shows whole, above the buttons.
        const wxRect line = easy.errorText()->GetRect();
        EXPECT_GE(line.height, easy.errorText()->GetBestSize().y) << "the red line is cut at its bottom";
        EXPECT_LT(line.GetBottom(), easy.FindWindow(wxID_OK)->GetPosition().y);
        AppTest::SavePicture(&easy, "easy_sign_in_empty_field");
        // The values follow the order of App::EasyField: user name, new password, its repeat,
        // Tolvane ID, existing password. With the last one empty, the first four pass and the
        // complaint moves from the user name to the Tolvane password.
        const wxString values[] = {"kim", "n&w", "n&w", "T100", ""};
        for (int i = 0; i < App::kEasyFieldCount; ++i) easy.edit(App::EasyField(i))->ChangeValue(values[i]);
        Guikit::Click(easy.FindWindow(wxID_OK));
        said[1] = easy.errorText()->GetLabel();
        EXPECT_EQ(wxWindow::FindFocus(), easy.edit(App::kExistingPassword));
        // A refused OK leaves the dialog open, so the handler has to end it; otherwise the click
        // that opened it would not return.
        easy.EndModal(wxID_CANCEL);
    });
    Guikit::Click(window->panel()->easySignInButton());
    EXPECT_EQ(said[0], "Please choose a user name.");
    EXPECT_EQ(said[1], "Please enter your Tolvane password.");
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Runs each kind of reply through the whole window. A message wins over a URL, a missing URL is an
// error, and a URL that is present but not an http address makes the browser post the form. The
// school is stored only on success and only when it is not empty: "no URL" brings S3, yet S1
// stays.
TEST_F(SignInTest, StudentReplyTable) {
    struct Case {
        const char* name;
        std::string reply;
        std::string storedSchool;  // before
        bool signedIn;
        std::string page;    // path the browser shows after
        std::string error;   // panel's error text
        std::string school;  // stored after
        // True where the browser itself posts to the sign-in path, which is then expected twice in
        // the log: once from the program and once from the browser.
        bool formPost;
    };
    const std::string home = server.BaseUrl() + "/home";
    const Case cases[] = {
        {"http URL", "{\"URL\":\"" + home + "\",\"SchoolID\":\"S9\"}", "S1", true, "/home", "", "S9", false},
        {"other URL posts the form", "{\"URL\":\"\",\"SchoolID\":\"S 2\"}", "S1", true, "/Lib_PHP/login.php",
         "", "S 2", true},
        {"message", "{\"Message\":\"Wrong password.\",\"URL\":\"" + home + "\"}", "S1", false, "",
         "Wrong password.", "S1", false},
        {"no URL", "{\"SchoolID\":\"S3\"}", "S1", false, "", "There was an error connecting to the server.",
         "S1", false},
        {"SchoolID absent", "{\"URL\":\"" + home + "\"}", "S4", true, "/home", "", "S4", false},
        {"SchoolID empty", "{\"URL\":\"" + home + "\",\"SchoolID\":\"\"}", "S5", true, "/home", "", "S5",
         false},
    };
    for (const Case& c : cases) {
        // The rows share one window and one server, so each begins signed out and with an empty
        // log. The waits below count this row's requests from zero.
        window->SignOut();
        server.ClearRequests();
        App::SaveSchoolId(c.storedSchool);
        Reply("/Lib_PHP/login.php", c.reply);
        SignIn("kim&co", wxString::FromUTF8("p=+ \xc3\xa9"));
        // Looked at before the wait for the reply: the click itself must disable the panel, so
        // that no second sign-in can be started while the first is under way.
        EXPECT_FALSE(window->panel()->IsEnabled()) << c.name;
        // The flag alone could still be set from an earlier row, so the wait also asks for a
        // request in the cleared log.
        ASSERT_TRUE(PumpUntil([&] { return window->State().request_done && server.RequestCount() >= 1; }))
            << c.name;
        if (c.signedIn) {
            ASSERT_TRUE(PumpUntil([&] { return RequestsTo(c.page).size() >= (c.formPost ? 2u : 1u); }))
                << c.name;
        }
        // Lets the bar and the page load finish before the checks, so that nothing from this row
        // carries on into the next one.
        ASSERT_TRUE(PumpUntil([&] { return Settled() && !window->browser().IsBusy(); })) << c.name;
        std::vector<Testkit::HttpRequest> posts = RequestsTo("/Lib_PHP/login.php");
        ASSERT_GE(posts.size(), 1u) << c.name;
        // Traces the encoding: & becomes %26, = becomes %3D, + becomes %2B, a space becomes + and
        // the two UTF-8 bytes of é become %C3%A9. The school sent is the one stored before the
        // sign-in, not the one in the reply.
        EXPECT_EQ(posts[0].body, "app=100000000018&TolvaneID=kim%26co&Password=p%3D%2B+%C3%A9&SchoolID=" +
                                     std::string(c.storedSchool == "S 2" ? "S+2" : c.storedSchool))
            << c.name;
        EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded") << c.name;
        EXPECT_EQ(window->State().signed_in, c.signedIn) << c.name;
        EXPECT_EQ(window->State().student_signed_in, c.signedIn) << c.name;
        EXPECT_EQ(window->panel()->ErrorText(), wxString::FromUTF8(c.error)) << c.name;
        EXPECT_EQ(App::LoadSchoolId(), c.school) << c.name;
        // The program's own post carried S1. The reply's "S 2" has to be saved before the browser
        // posts, or the second body would still name the old school.
        if (c.formPost) {
            ASSERT_EQ(posts.size(), 2u) << c.name;
            // The browser's post: exactly the three fields, the school as stored now.
            EXPECT_EQ(posts[1].body, "TolvaneID=kim%26co&Password=p%3D%2B+%C3%A9&SchoolID=S+2") << c.name;
        }
        if (c.signedIn) {
            EXPECT_FALSE(window->panel()->IsShown()) << c.name;
        } else {
            EXPECT_TRUE(window->panel()->IsShown() && window->panel()->IsEnabled()) << c.name;
            EXPECT_TRUE(window->panel()->PasswordEdit().IsEmpty()) << c.name;
        }
    }
}

// A settings file with a damaged line still takes the school of a sign-in,
// and the user hears once that a line was set aside; where the file cannot
// be written at all, the user hears that the school was not saved.
TEST_F(SignInTest, SettingsThatCannotBeReadOrWrittenAreTold) {
    namespace fs = std::filesystem;
    // The settings key is kept in a file below the test's own configuration directory; the test
    // damages or blocks that file directly.
    const fs::path file = Platform::RegistryKeyFile(configHome, App::kUserKeyPath);
    struct Case {
        const char* name;
        bool writable;
        const char* told;  // the start of the message
        std::string school;
    } cases[] = {
        {"a damaged line", true, "Some of your settings could not be read", "S7"},
        {"no file can be written", false, "Your school could not be saved", ""},
    };
    Reply("/Lib_PHP/login.php", "{\"URL\":\"" + server.BaseUrl() + "/home\",\"SchoolID\":\"S7\"}");
    for (const Case& c : cases) {
        window->SignOut();
        // Clears whatever the previous row left under the file's name. Removing the whole
        // directory works for a plain file as well as for a directory standing in its place.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        // The valid SchoolID line before the damaged one shows that the file is still used: S1 is
        // replaced by the reply's S7 although the third line cannot be read.
        if (c.writable) {
            std::ofstream(file) << "[Tolvane]\nSchoolID=S1\nthis line is damaged\n";
        } else {
            fs::create_directories(file);  // not a file: never read, never overwritten
        }
        // Boxes of earlier rows stay in the list, so the wait compares against the count taken
        // before this sign-in.
        const size_t shown = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxOK});
        SignIn("kim", "pw");
        ASSERT_TRUE(PumpUntil([&] { return Guikit::ShownMessageBoxes().size() > shown; })) << c.name;
        const MessageBoxRequest box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, "Settings") << c.name;
        EXPECT_TRUE(box.message.StartsWith(c.told)) << c.name << ": " << box.message;
        EXPECT_EQ(App::LoadSchoolId(), c.school) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return Settled() && !window->browser().IsBusy(); })) << c.name;
    }
    // The last row leaves a directory where the settings file belongs; it must go, or settings
    // could not be written there afterwards.
    fs::remove_all(file.parent_path());
}

// The cookies have to move from the program's request to the browser, which makes a request of its
// own. The second header name is in lower case because header names are case-insensitive, and just
// the name=value pairs go back to the server, without Path, Secure or HttpOnly.
TEST_F(SignInTest, CookiesOfTheReplyGoWithTheSignedInPage) {
    HttpReply reply = HttpReply::Json(200, "{\"URL\":\"" + server.BaseUrl() + "/home\"}");
    reply.headers.push_back({"Set-Cookie", "sess=xyz; Path=/; Secure; HttpOnly"});
    reply.headers.push_back({"set-cookie", "lang=en; Path=/"});
    server.Route("POST", "/Lib_PHP/login.php", reply);
    SignIn("T100", "pw");
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo("/home").size() == 1; }));
    EXPECT_EQ(RequestsTo("/home")[0].Header("Cookie"), "sess=xyz; lang=en");
    // The user agent of the browser, not of the request.
    EXPECT_EQ(RequestsTo("/home")[0].Header("User-Agent"), App::BrowserUserAgent());
    EXPECT_EQ(RequestsTo("/Lib_PHP/login.php")[0].Header("User-Agent"), "Tolvane App/1.0");
}

TEST_F(SignInTest, UnstartableRequestShowsTheBoxAndKeepsThePanel) {
    // Set while the window is already open, so the test relies on the host being read when a
    // sign-in starts. An empty host leaves nothing to connect to.
    AppTest::SetSetting("app", "signin_host", "");
    // One answer for each of the two sign-ins tried below. The test does not wait before counting,
    // so both boxes must come up within the calls themselves.
    Guikit::ScriptMessageBoxes({wxOK, wxOK});
    SignIn("T100", "pw");
    window->StartTokenSignIn();
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes()) {
        EXPECT_EQ(box.caption, "Failed to Connect");
        EXPECT_EQ(box.message, kFailedText);
        EXPECT_EQ(box.parent, window);
    }
    EXPECT_TRUE(window->panel()->IsEnabled());
    EXPECT_TRUE(window->State().request_done);
}

// The link is handed over only when the reply holds both a complete session code and a location.
// "SID carrying more" begins with a valid code, but it is refused whole and not cut down to its
// first twelve characters, so no extra parameters can enter the link.
TEST_F(SignInTest, TokenReplyTable) {
    struct Case {
        const char* name;
        std::string reply;
        int handOverResult;  // -1: the link must not be handed over
        bool signedIn;
    };
    const std::string teacher = server.BaseUrl() + "/teacher";
    const Case cases[] = {
        {"empty reply", "", -1, false},
        {"SID without SSLOCATION", "{\"SID\":\"020123456789\"}", -1, false},
        {"SID that is no session code", "{\"SID\":\"01012345678\",\"SSLOCATION\":\"" + teacher + "\"}", -1,
         false},
        {"SID carrying more", "{\"SID\":\"020123456789&id=1234567890\",\"SSLOCATION\":\"" + teacher + "\"}",
         -1, false},
        {"cancelled in the token client", "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + teacher + "\"}",
         static_cast<int>(0x8010006E), false},
        {"signed in", "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + teacher + "\"}", 0, true},
    };
    for (const Case& c : cases) {
        window->SignOut();
        server.ClearRequests();
        Reply("/Lib_PHP/VarnockAutoSignIn.php", c.reply);
        std::vector<Varnock::VaultLink> handed;
        // Stands in for the token client: it records the link and returns the row's result. Zero
        // counts as signed in and another value as a failure. It captures this row's locals, so
        // each row sets its own before the click.
        window->SetTokenSignIn([&](const Varnock::VaultLink& link) {
            handed.push_back(link);
            return c.handOverResult;
        });
        size_t boxesBefore = Guikit::ShownMessageBoxes().size();
        // Rows without a hand-over expect exactly one box from the shell, so one answer is lined
        // up for them. In the others a box would raise the count checked below.
        if (c.handOverResult == -1) Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(window->panel()->teacherSignInButton());
        ASSERT_TRUE(PumpUntil([&] { return window->State().request_done && server.RequestCount() >= 1; }))
            << c.name;
        ASSERT_TRUE(PumpUntil([&] { return Settled(); })) << c.name;
        EXPECT_EQ(server.Requests()[0].method, "GET") << c.name;
        EXPECT_EQ(server.Requests()[0].body, "") << c.name;
        EXPECT_EQ(handed.size(), c.handOverResult == -1 ? 0u : 1u) << c.name;
        // A failure inside the token client was shown there: the shell adds nothing.
        EXPECT_EQ(Guikit::ShownMessageBoxes().size() - boxesBefore, c.handOverResult == -1 ? 1u : 0u)
            << c.name;
        if (!handed.empty()) {
            EXPECT_EQ(handed[0].kind, Varnock::kVaultLinkSession) << c.name;
            EXPECT_EQ(handed[0].host, "vault.tolvane.test") << c.name;
            EXPECT_EQ(handed[0].value, "020123456789") << c.name;
            // A sign-in from the panel's button does not offer a soft token; the welcome dialog's
            // test further down expects 1 here.
            EXPECT_EQ(handed[0].soft_session, 0) << c.name;
        }
        EXPECT_EQ(window->State().signed_in, c.signedIn) << c.name;
        // The flag has to stay false for a token: the idle clock signs a student out after 3600
        // seconds but a token sign-in after 1800.
        EXPECT_FALSE(window->State().student_signed_in) << c.name;
        if (c.signedIn) {
            // The page to load is the reply's SSLOCATION, and it is opened only after the
            // hand-over has returned 0.
            ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == teacher; })) << c.name;
        } else {
            EXPECT_TRUE(window->panel()->IsEnabled()) << c.name;
        }
    }
}

TEST_F(SignInTest, TokenSignInEndedInTheTokenClientLeavesThePanelUsable) {
    // The fixture's hand-over replaced by the window's own: the token
    // client's dispatcher, whose secure sign-in the user cancels here.
    OwnWindow owned;
    CTolvaneDlg* own = owned.window;
    own->Show();
    Guikit::OnNextModal([](wxDialog& signIn) {
        // The key press waits until the dialog is on screen; sent earlier, it might not reach it.
        Guikit::RunUntil([&] { return signIn.IsShownOnScreen(); });
        Guikit::PressEscape(&signIn);
    });
    Reply("/Lib_PHP/VarnockAutoSignIn.php",
          "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + server.BaseUrl() + "/teacher\"}");
    Guikit::Click(own->panel()->teacherSignInButton());
    EXPECT_FALSE(own->panel()->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return own->State().request_done && own->panel()->IsEnabled(); }));
    // Leaves time for a late box or page load to turn up, so that the checks for their absence
    // mean something.
    AppTest::PumpFor(300);
    EXPECT_FALSE(own->State().signed_in);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());  // no further box from the shell
    EXPECT_TRUE(RequestsTo("/teacher").empty());
}

TEST_F(SignInTest, TokenSignInThroughTheSecureSignInLoadsTheTeacherPage) {
    // What a teacher meets: a token in the reader, the management server
    // that the sign-in reply names, and the account service that the secure
    // sign-in asks about the token afterwards.
    Testkit::SimPcsc pcsc;
    const Varnock::TokenId id = Varnock::ParseTokenId("05-00-00-12-34");
    Testkit::TokenSimulator card(id);
    // The card is issued with the PIN that the dialog handler types below; the two must stay the
    // same.
    Testkit::IssueSimUserToken(card, "Ann Teacher", "1234", Varnock::kLevelPin);
    pcsc.AddReader("Token 1", &card);
    Testkit::VaultTestServer vault{Testkit::VaultTestServer::Options{}};
    Testkit::TokenLoginService logins(vault);
    ASSERT_TRUE(vault.Start());
    Testkit::AccountTestService account("/apps/tolvane/");
    ASSERT_TRUE(account.StartHttps());
    // The service expects the key the program sends, which is the window's.
    account.SetHashMarker(App::AccountRequestKey());
    account.AddAccount("ann@school.test", {});
    // Ties the card's id to the account added above through the same email address, so that the
    // service knows the token when the sign-in asks about it.
    Testkit::ServiceToken known;
    known.email = "ann@school.test";
    known.verified = true;
    account.AddUsbToken(FormatTokenIdHex(id), known);
    AppTest::SetSetting("account", "service_host", account.Address());
    // The sign-in reply carries no management host; ReadTokenReply takes it as a separate
    // argument. The port is read after the server has started.
    AppTest::SetSetting("app", "management_host", "localhost:" + std::to_string(vault.Port()));
    const std::string teacher = server.BaseUrl() + "/teacher";
    Reply("/Lib_PHP/VarnockAutoSignIn.php", "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + teacher + "\"}");

    // The window's own hand-over (not the fixture's seam), made after the
    // simulated service so that its token client reaches the reader.
    OwnWindow owned;
    // Declared after the card, the reader and the services, the window is destroyed before them
    // and does not outlive what it talks to.
    CTolvaneDlg* own = owned.window;
    own->Show();
    // Becomes true only at the end of the handler. Its early returns leave it false, so the check
    // below also catches a dialog that never reached the PIN.
    bool typed = false;
    Guikit::OnNextModal([&](wxDialog& dialog) {
        auto* signIn = dynamic_cast<CWebAuthDlg*>(&dialog);
        if (signIn == nullptr) return Guikit::Fail("not the secure sign-in");
        // Page, idle worker and visible dialog are awaited together; the page number alone would
        // not show that the sign-in is ready for typing.
        if (!Guikit::WaitUntil(
                [&] {
                    return signIn->ShownPage() == 4 && signIn->Engine().WorkerState() == 0 &&
                           dialog.IsShownOnScreen();
                },
                "the PIN page"))
            return;
        AppTest::SavePicture(&dialog, "token_sign_in_pin");
        Guikit::Type(static_cast<wxTextCtrl*>(dialog.FindWindow(206)), "1234");
        // The footer is found by its type among the dialog's direct children, and its control 1 is
        // the OK button.
        for (wxWindow* child : dialog.GetChildren())
            if (auto* footer = dynamic_cast<CGenericFooter*>(child))
                Guikit::Click(footer->GetControl(1));  // OK
        typed = true;
    });
    Guikit::Click(own->panel()->teacherSignInButton());
    // The address alone could already match while the page is still loading, so the wait also asks
    // for an idle browser and a stopped progress bar.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return own->browser().CurrentUrl() == teacher && !own->browser().IsBusy() &&
                   own->State().progress_timer == 0;
        },
        60000));
    EXPECT_TRUE(typed);
    EXPECT_TRUE(own->State().signed_in);
    EXPECT_FALSE(own->State().student_signed_in);
    EXPECT_FALSE(own->panel()->IsShown());
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    // The token proved itself to the management server with the reply's
    // session code (the token client then leaves that session to the page).
    EXPECT_TRUE(logins.Knows(id));
    // Counts the requests that carry the reply's session code. None would mean that the proof was
    // not tied to the session; more than one, that it was repeated.
    int proofsWithCode = 0;
    for (const Testkit::VaultTestServer::Request& request : vault.Requests()) {
        // Built from iterators, the string keeps zero bytes, so the search covers the whole binary
        // content.
        const std::string content(request.content.begin(), request.content.end());
        if (request.command == 0x42 && content.find("020123456789") != std::string::npos) ++proofsWithCode;
    }
    EXPECT_EQ(proofsWithCode, 1);
    // The token's status query reached the service with the program's key.
    const std::vector<Testkit::AccountRequest> queries = account.RequestsOf("query-usb-token.php");
    // Fatal, because the lines below index the first query.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].fields.at("usbtoken"), FormatTokenIdHex(id));
    EXPECT_EQ(queries[0].fields.at("hashmarker"), App::AccountRequestKey());
    AppTest::SavePicture(own, "token_signed_in");
}

TEST_F(SignInTest, WelcomeParentTeacherOffersASoftTokenWhenNoTokenIsPlugged) {
    Reply("/Lib_PHP/VarnockAutoSignIn.php",
          "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + server.BaseUrl() + "/teacher\"}");
    std::vector<Varnock::VaultLink> handed;
    // The non-zero result keeps the window signed out, so the panel can be used again for the
    // second sign-in of this test.
    window->SetTokenSignIn([&](const Varnock::VaultLink& link) {
        handed.push_back(link);
        return static_cast<int>(0x8010006E);
    });
    // With neither a plugged token nor a soft token reported, the welcome dialog's teacher choice
    // has to ask for a soft session.
    window->SetTokenPresence([] { return false; });
    window->SetSoftTokenCheck([] { return false; });
    Guikit::OnNextModal([](wxDialog& welcome) {
        EXPECT_EQ(welcome.GetTitle(), "Welcome to Tolvane");
        AppTest::SavePicture(&welcome, "welcome");
        welcome.EndModal(wxID_OK);  // "Parent / Teacher"
    });
    // Calls the timer's handler directly instead of waiting for the timer. The dialog's answer
    // must already be registered.
    window->OnTimer(App::kWelcomeTimer);
    ASSERT_TRUE(PumpUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(handed[0].soft_session, 1);
    // The choice is used up by one sign-in. If it stayed set, the later click on the panel's
    // button would ask for a soft session too.
    EXPECT_FALSE(window->WelcomeChosen());

    // The panel's button afterwards: no soft-token offer.
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    Guikit::Click(window->panel()->teacherSignInButton());
    ASSERT_TRUE(PumpUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed[1].soft_session, 0);

    // "Student": nothing happens.
    Guikit::OnNextModal([](wxDialog& welcome) { welcome.EndModal(wxID_CANCEL); });
    window->OnTimer(App::kWelcomeTimer);
    AppTest::PumpFor(200);
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_FALSE(window->WelcomeChosen());
}

TEST_F(SignInTest, EasySignInReplies) {
    struct Case {
        const char* name;
        std::string reply;
        bool success;
        std::string text;
    };
    // Here it is enough that a URL is present: "x" counts as success, although the student sign-in
    // would answer such a value with the form post.
    const Case cases[] = {
        {"no URL", "{\"SchoolID\":\"S1\"}", false, "There was an error connecting to the server."},
        {"message", "{\"Message\":\"Unknown Tolvane ID.\"}", false, "Unknown Tolvane ID."},
        {"success", "{\"URL\":\"x\",\"SchoolID\":\"S8\"}", true,
         "Easy sign in was successfully configured for your device and location.\n\nYou may now use the "
         "username "
         "and password you chose."},
    };
    for (const Case& c : cases) {
        server.ClearRequests();
        // S0 occurs in no reply, so a failed row that wrongly stored the reply's S1 would be
        // noticed.
        App::SaveSchoolId("S0");
        Reply("/Lib_PHP/login.php", c.reply);
        size_t boxesBefore = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxOK});
        // Kept to compare its address with the box's parent after the dialog has closed; it is not
        // dereferenced there.
        wxWindow* easyWindow = nullptr;
        Guikit::OnNextModal([&](wxDialog& dialog) {
            auto& easy = static_cast<CEasySignInSetupDlg&>(dialog);
            easyWindow = &easy;
            const wxString values[] = {"kim", "n&w", "n&w", "T100", "old pw"};
            for (int i = 0; i < App::kEasyFieldCount; ++i)
                easy.edit(App::EasyField(i))->ChangeValue(values[i]);
            Guikit::Click(easy.FindWindow(wxID_OK));
            EXPECT_FALSE(easy.IsEnabled()) << c.name;
            // Events are pumped inside the modal handler, since the reply must be dealt with while
            // the dialog is still open.
            EXPECT_TRUE(PumpUntil([&] { return Guikit::ShownMessageBoxes().size() > boxesBefore; }))
                << c.name;
            if (!c.success) {
                // The dialog stays open: the existing password is to be typed again.
                EXPECT_EQ(easy.edit(App::kExistingPassword)->GetValue(), "") << c.name;
                EXPECT_EQ(easy.edit(App::kNewPassword)->GetValue(), "n&w") << c.name;
                EXPECT_TRUE(easy.IsEnabled()) << c.name;
                easy.EndModal(wxID_CANCEL);
            }
            // On success the dialog's own timer ends it.
        });
        Guikit::Click(window->panel()->easySignInButton());
        ASSERT_EQ(server.RequestCount(), 1u) << c.name;
        // The existing password travels as Password and the new one as EasyPassword. Unlike the
        // student sign-in, this body has no SchoolID.
        EXPECT_EQ(server.Requests()[0].body,
                  "app=100000000018&command=easysignin&TolvaneID=T100&Password=old+pw&EasyID=kim&"
                  "EasyPassword=n%26w")
            << c.name;
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), boxesBefore + 1) << c.name;
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, "Easy Sign In Setup") << c.name;
        EXPECT_EQ(box.message, wxString::FromUTF8(c.text)) << c.name;
        EXPECT_EQ(box.style, wxOK | (c.success ? wxICON_INFORMATION : wxICON_WARNING)) << c.name;
        // On success the dialog closes by itself, so the box belongs to the main window; on
        // failure it belongs to the dialog, which stays open.
        EXPECT_EQ(box.parent, c.success ? static_cast<wxWindow*>(window) : easyWindow) << c.name;
        EXPECT_EQ(App::LoadSchoolId(), c.success ? "S8" : "S0") << c.name;
        // Nobody is signed in by an easy sign-in setup.
        EXPECT_FALSE(window->State().signed_in) << c.name;
        EXPECT_TRUE(window->panel()->IsShown()) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return Settled(); })) << c.name;
    }
}

TEST_F(SignInTest, WindowsThatGoEndTheirRequestsFirst) {
    HttpReply held = HttpReply::Json(200, "{\"URL\":\"x\"}");
    // The server keeps the reply back until ReleaseHeld, so the request is certain to be pending
    // when its window goes.
    held.fault = HttpReply::Fault::kHold;
    server.Route("POST", "/Lib_PHP/login.php", held);

    // The easy sign-in dialog, replaced while its request waits.
    Guikit::OnNextModal([&](wxDialog& dialog) {
        auto& easy = static_cast<CEasySignInSetupDlg&>(dialog);
        const wxString values[] = {"kim", "pw", "pw", "T100", "old"};
        for (int i = 0; i < App::kEasyFieldCount; ++i) easy.edit(App::EasyField(i))->ChangeValue(values[i]);
        Guikit::Click(easy.FindWindow(wxID_OK));
        // Without this wait the dialog could be cancelled before the request had reached the
        // server.
        EXPECT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
        easy.EndModal(wxID_CANCEL);
    });
    Guikit::Click(window->panel()->easySignInButton());
    // The second dialog is cancelled at once and sends nothing; it is opened to replace the first
    // one, whose reply is still held.
    Guikit::OnNextModal([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    Guikit::Click(window->panel()->easySignInButton());  // deletes the first dialog
    EXPECT_EQ(PendingHttpsRequests(), 0u);

    // The main window, closed while its sign-in waits.
    SignIn("T100", "pw");
    // The log was not cleared, so the easy sign-in's request is the first and this one the second.
    EXPECT_TRUE(server.WaitForRequests(2, std::chrono::seconds(10)));
    EXPECT_EQ(PendingHttpsRequests(), 1u);
    window->Destroy();
    // Destroy leaves the fixture's pointer without a window, so it is cleared for whatever looks
    // at it afterwards.
    window = nullptr;
    AppTest::PumpFor(50);
    EXPECT_EQ(PendingHttpsRequests(), 0u);
    // Released only after the window has gone: a request still bound to it would now call into a
    // deleted object.
    server.ReleaseHeld();
    AppTest::PumpFor(200);  // no reply reaches a window that is gone
}

// Covers two moments of a sign-out: while the server still holds the reply, and after the reply
// has arrived but before the event loop has delivered it.
TEST_F(SignInTest, SignOutEndsAPendingSignInAndDropsALateReply) {
    // A request still waiting for its reply ends with the sign-out.
    HttpReply held = HttpReply::Json(200, "{\"URL\":\"" + server.BaseUrl() + "/home\"}");
    held.fault = HttpReply::Fault::kHold;
    server.Route("POST", "/Lib_PHP/login.php", held);
    SignIn("T100", "pw");
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
    window->OnSysCommand(CTolvaneDlg::kSignOutCommand);
    EXPECT_EQ(PendingHttpsRequests(), 0u);
    EXPECT_TRUE(window->panel()->IsEnabled());
    // Let go only after the sign-out, so the final check that /home was not loaded covers this
    // reply as well.
    server.ReleaseHeld();

    // A reply that arrived but was not yet handled when the user signed out.
    server.Route("POST", "/Lib_PHP/login.php", HttpReply::Json(200, "{\"URL\":\"" + server.BaseUrl() + "/home\"}"));
    SignIn("T100", "pw");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Yields instead of pumping on purpose: the request ends without the event loop, while its
    // reply stays queued. Pumping here would sign the user in before SignOut is called. The
    // deadline keeps a stuck request from hanging the test.
    while (PendingHttpsRequests() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(PendingHttpsRequests(), 0u);  // its hand-over waits for the event loop
    window->SignOut();
    // Now the queued reply is delivered, and it must be dropped because the sign-out came first.
    AppTest::PumpFor(300);
    EXPECT_FALSE(window->State().signed_in);
    EXPECT_TRUE(RequestsTo("/home").empty());
    EXPECT_TRUE(window->panel()->IsShown() && window->panel()->IsEnabled());
}

}  // namespace
