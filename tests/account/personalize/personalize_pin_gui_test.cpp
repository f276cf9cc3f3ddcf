// The PIN personalization dialog on screen, run through the token client on
// a simulated token: the questions about registration, PIN changes of an
// expired PIN, the recovery page and the events written at the end.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <memory>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/events.h"
#include "account/minidriver_policy.h"
#include "account/panels.h"
#include "account/personalize/personalize_pin_dlg.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "tests/account/account_fixture.h"
#include "tests/account/screen.h"
#include "tests/account/sign_in_world.h"
#include "tests/account/simulated_master.h"
#include "tests/guikit/guikit.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "token/text.h"
#include "vault/status.h"

namespace {

// Runs the real personalization dialog over a simulated token and checks what the user sees, what
// the token holds afterwards and which events are written. Each test sets the policy, plugs a
// token, scripts the answers to the message boxes and then calls Run, whose callback fills in and
// presses the dialog's controls. The scripts and the callback must be ready before Run, because it
// returns only when the dialog has ended. The fixture holds the simulated world, the client and
// the PIN handed back to the caller.
const Varnock::TokenId kUser = Varnock::ParseTokenId("05-00-00-12-34");

// Edits and buttons are reached by control id: 202 is the name, 203 the old PIN, 204 and 205 the
// new PIN twice, and 210 to 213 the recovery page. Footer buttons 1 and 2 are OK and Cancel.
class PersonalizeScreen : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        world = std::make_unique<SignInWorld>();
        client = std::make_unique<Varnock::TokenClient>();
        InitMinidriverEventLog();
    }
    // The client goes first because it works with the token and reader that belong to the world.
    void TearDown() override {
        client.reset();
        world.reset();
        AccountServiceTest::TearDown();
    }

    // Runs the dialog for the token in the reader; `act` drives it.
    int Run(bool expired, std::function<void(CPersonalizePinDlg&)> act) {
        // The dialog acts on the client's selected token, so the selection comes before it opens.
        EXPECT_EQ(client->token.SelectById(world->token->AppletId()), 0);
        // The hook is set before the dialog opens: the call below blocks in the modal loop, and
        // only code run from inside that loop can operate the controls.
        Guikit::OnNextModal([act = std::move(act)](wxDialog& dialog) {
            auto* personalize = dynamic_cast<CPersonalizePinDlg*>(&dialog);
            if (personalize == nullptr) return Guikit::Fail("not the personalization dialog");
            if (!Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the dialog")) return;
            act(*personalize);
        });
        // `pin` is the fixture's member, so a test can check afterwards what the dialog handed to
        // its caller.
        return client->RunPersonalizePinDialog(pin, expired, nullptr);
    }
    static wxTextCtrl* Edit(wxWindow& dialog, int id) {
        return static_cast<wxTextCtrl*>(dialog.FindWindow(id));
    }
    static wxWindow* Footer(wxWindow& dialog, int id) { return AccountScreen::FooterButton(dialog, id); }
    // Fills the given edits, presses OK and waits until the worker it may
    // have started has ended (or the dialog did).
    static void Submit(CPersonalizePinDlg& dialog, std::vector<std::pair<int, wxString>> fields) {
        for (auto& [id, text] : fields) {
            // Emptying the edit first keeps typed text from being added to what a former try left
            // there. ChangeValue does so without a text event; the new text is then typed as a
            // user would.
            Edit(dialog, id)->ChangeValue(wxString());
            Guikit::Type(Edit(dialog, id), text);
        }
        Guikit::Click(Footer(dialog, 1));
        // Either condition ends the wait: a refused step leaves the dialog open and idle, a
        // successful one may close it.
        Guikit::WaitUntil([&] { return !dialog.Busy() || !dialog.IsModal(); }, "the end of the step");
        Guikit::Settle();
    }
    // Gives the object's bytes as text. The result of DataObject is not looked at, so an object
    // that is absent reads as an empty string when nothing was put into `content`.
    std::string Object(uint32_t tag) {
        Testkit::Bytes content;
        world->token->DataObject(tag, content);
        return {content.begin(), content.end()};
    }
    // The PIN as the token stores it, in the card's form; compare it with PinForm of the expected
    // digits, not with the digits themselves.
    Testkit::Bytes Pin() { return world->token->ReferenceValue(Varnock::kReferencePin); }
    static Testkit::Bytes PinForm(const std::string& pin) {
        return Varnock::ReferenceCardForm(Varnock::kReferencePin, pin);
    }
    // The texts of the boxes recorded so far, which may include those of earlier runs in the same
    // test. To look at one run alone, take the count before it, as StandAloneChoices does.
    std::vector<std::wstring> BoxTexts() {
        std::vector<std::wstring> texts;
        for (const auto& box : Guikit::ShownMessageBoxes()) texts.push_back(box.message.ToStdWstring());
        return texts;
    }

    std::unique_ptr<SignInWorld> world;
    std::unique_ptr<Varnock::TokenClient> client;
    Platform::SecureString pin;
};

// A new PIN equal to the old one is refused by the dialog itself. The two scripted answers are for
// the notice that the PIN has expired and for the refusal.
TEST_F(PersonalizeScreen, ExpiredPinGivenAgainSendsNothing) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Guikit::ScriptMessageBoxes({wxOK, wxOK});
    const int rc = Run(true, [&](CPersonalizePinDlg& dialog) {
        EXPECT_TRUE(dialog.ChangeMode());
        EXPECT_TRUE(Edit(dialog, 203)->IsShown()) << "old PIN";
        AccountScreen::SavePictureIfAsked(&dialog, "personalize_pin_change");
        // No PIN edit takes more than the token's longest PIN.
        for (int id : {203, 204, 205}) {
            // Ten digits are typed and the first eight stay.
            Guikit::Type(Edit(dialog, id), "1234567890");
            EXPECT_EQ(Edit(dialog, id)->GetValue(), "12345678") << id;
        }
        // Opening the dialog may already have talked to the token; clearing here leaves only what
        // the submit causes.
        world->token->ClearTrace();
        Submit(dialog, {{203, "1234"}, {204, "1234"}, {205, "1234"}});
        EXPECT_TRUE(world->token->Trace().empty()) << "no command reaches the token";
        EXPECT_TRUE(Edit(dialog, 204)->GetValue().empty());
        EXPECT_TRUE(dialog.IsModal()) << "the page stays";
        // The refusal leaves the dialog open, so the test has to cancel it, and that gives the
        // return code checked below.
        Guikit::Click(Footer(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::wstring>{LoadFormattedString(3146, 182), LoadFormattedString(3147)}))
        << "the expiry text names PinMaxAge's default";
    EXPECT_EQ(Pin(), PinForm("1234"));
}

// The counterpart with a PIN that differs: one box, a changed PIN on the token and the event for a
// change, not the one for a personalization.
TEST_F(PersonalizeScreen, ExpiredPinChangedWritesItsEvent) {
    world->policy.Write("PinMaxAge=90\n");
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Guikit::ScriptMessageBoxes({wxOK});
    const int rc = Run(true, [&](CPersonalizePinDlg& dialog) {
        Submit(dialog, {{203, "1234"}, {204, "2468"}, {205, "2468"}});
    });
    EXPECT_EQ(rc, 0);
    // PinMaxAge=90 replaces the default of 182 days in the same text.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{LoadFormattedString(3146, 90)});
    EXPECT_EQ(Pin(), PinForm("2468"));
    EXPECT_EQ(std::string(pin.data(), pin.size()), "2468") << "the caller gets the new PIN";
    EXPECT_EQ(world->EventsWithId(kEventPinChanged), 1);
    EXPECT_EQ(world->EventsWithId(kEventPersonalized), 0);
}

TEST_F(PersonalizeScreen, StandAloneChoices) {
    // The management server is not the deployment's own: only 3151 is asked.
    // With the default one, 3102 (3120 for a Master) comes first and No leads
    // to 3151. Each box holds its question once.
    const std::wstring registerToken =
        L"This USB token has not been registered to a Master token for PIN recovery. If you have a Master, "
        L"cancel this process and register to that Master first. If you have no Master, you should register "
        L"online with Varnock.\n\nWould you like to register this token online with Varnock now?";
    const std::wstring registerMaster =
        L"This Master Token has not been registered to a GrandMaster token. If you have a GrandMaster, cancel "
        L"this process and register to that GrandMaster first. If you have no GrandMaster, you should "
        L"register online with Varnock.\n\nWould you like to register this token online with Varnock now?";
    const std::wstring standAlone =
        L"You are about to personalize this USB token in stand alone mode. If you continue, there will be no "
        L"way to recover your credentials if you forget your PIN.\n\nAre you sure you would like to "
        L"continue?";
    const Varnock::TokenId master = Varnock::ParseTokenId("81-00-00-12-34");
    // One run of the dialog: `answers` are given to the boxes in order and `asked` lists the texts
    // expected in that order. `personalized` decides the return code, the description and the PIN.
    // In the third row No to registering leads to the stand-alone question, and Yes there goes on,
    // so two texts are expected.
    struct Row {
        const char* name;
        Varnock::TokenId token;
        const char* policy;
        std::vector<int> answers;
        std::vector<std::wstring> asked;
        bool personalized;
    };
    const Row rows[] = {
        {"another server, Yes", kUser, "ManagementServer=manage.example.org\n", {wxYES}, {standAlone}, true},
        {"another server, No", kUser, "ManagementServer=manage.example.org\n", {wxNO}, {standAlone}, false},
        {"default server, No then Yes", kUser, "", {wxNO, wxYES}, {registerToken, standAlone}, true},
        {"default server, Cancel", kUser, "", {wxCANCEL}, {registerToken}, false},
        {"a Master, Cancel", master, "", {wxCANCEL}, {registerMaster}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SkipRecoverySetup keeps the recovery page out of every row, so a Yes finishes the dialog
        // in one step.
        world->policy.Write(std::string(row.policy) + "SkipRecoverySetup=1\n");
        // A fresh token for each row keeps a former row's name and PIN from passing for this
        // one's. Plugged without a name, it starts with the PIN 12345678.
        world->PlugToken(row.token, 0x01, "");
        world->token->ClearTrace();
        Guikit::ScriptMessageBoxes(row.answers);
        // Boxes of earlier rows stay in the record; this count marks where the row's own begin.
        const size_t before = Guikit::ShownMessageBoxes().size();
        const int rc = Run(false, [&](CPersonalizePinDlg& dialog) {
            EXPECT_FALSE(dialog.ChangeMode());
            Submit(dialog, {{202, "Ann Smith"}, {204, "2468"}, {205, "2468"}});
            // After No or Cancel the dialog is still open and must be closed here, or Run would
            // not return.
            if (dialog.IsModal()) Guikit::Click(Footer(dialog, 2));
        });
        const std::vector<std::wstring> texts = BoxTexts();
        EXPECT_EQ(std::vector<std::wstring>(texts.begin() + static_cast<long>(before), texts.end()), row.asked);
        EXPECT_EQ(rc, row.personalized ? 0 : Varnock::kCancelledByUser);
        // A declined run must leave the token as it was: no description and the starting PIN.
        EXPECT_EQ(Object(Varnock::kTagDescription), row.personalized ? "Ann Smith" : "");
        EXPECT_EQ(Pin(), PinForm(row.personalized ? "2468" : "12345678"));
    }
}

TEST_F(PersonalizeScreen, RecoveryPageStoresEmailAndPhone) {
    // With this setting no registration question is scripted: the first OK leads straight to the
    // recovery page.
    world->policy.Write("MasterTokenManagement=0\n");
    struct Row {
        const wchar_t* code;
        const char* phone;
    };
    // How code and number are joined: "+44" is put before the number, "44" gets its plus sign
    // first and gives the same result, and "+1" is left out, so only "7700 900123" is stored.
    const Row rows[] = {{L"+44", "+44 7700 900123"}, {L"44", "+44 7700 900123"}, {L"+1", "7700 900123"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(Varnock::WideToUtf8(row.code));
        world->PlugToken(kUser, 0x01, "");
        // Each row personalizes a token, so without this the count of one event below would fail
        // from the second row on.
        world->ClearEvents();
        const int rc = Run(false, [&](CPersonalizePinDlg& dialog) {
            AccountScreen::SavePictureIfAsked(&dialog, "personalize_pin_page");
            Submit(dialog, {{202, "Ann Smith"}, {204, "2468"}, {205, "2468"}});
            ASSERT_TRUE(Edit(dialog, 210)->IsShown()) << "the recovery page";
            EXPECT_EQ(Edit(dialog, 212)->GetValue(), "+1");
            AccountScreen::SavePictureIfAsked(&dialog, "personalize_recovery_page");
            // Addresses that differ keep the page, emptied.
            Guikit::ScriptMessageBoxes({wxOK});
            Submit(dialog, {{210, "ann@example.org"}, {211, "anne@example.org"}, {213, "7700 900123"}});
            EXPECT_TRUE(Edit(dialog, 210)->GetValue().empty());
            // The phone number is not typed again: the refused step emptied the addresses but kept
            // edit 213, and the stored value shows it. The code is set only now, in place of the
            // "+1" the page opened with.
            Submit(dialog, {{210, "ann@example.org"}, {211, "ann@example.org"}, {212, row.code}});
        });
        EXPECT_EQ(rc, 0);
        // The last box is the one about the differing addresses, so the accepted step showed none
        // after it.
        EXPECT_EQ(BoxTexts().back(), LoadFormattedString(3242));
        Testkit::Bytes list;
        // The recovery data is read back from the token itself: the e-mail is in text8C and the
        // phone in text8D.
        ASSERT_TRUE(world->token->DataObject(Varnock::kTagSecondGroupList, list));
        EXPECT_EQ(Varnock::DecodeGroupList(list).text8C, "ann@example.org");
        EXPECT_EQ(Varnock::DecodeGroupList(list).text8D, row.phone);
        EXPECT_EQ(Pin(), PinForm("2468"));
        ASSERT_EQ(world->EventsWithId(kEventPersonalized), 1);
        // Other events may stand in the log too, so the one wanted is picked by its id before its
        // strings are compared: the token's id, then its kind and new name.
        for (const auto& event : world->Events()) {
            if (event.eventId == kEventPersonalized) {
                EXPECT_EQ(event.strings,
                          (std::vector<std::string>{"05-00-00-12-34", "USB token - Ann Smith"}));
            }
        }
    }
}

}  // namespace

namespace {

// No Master takes the request: the server answers "pending" to each of the
// five tries, and the registration fails with 3108 before any PIN is set.
TEST_F(PersonalizeScreen, RegistrationStillPendingAfterFiveTries) {
    world->PlugToken(kUser, 0x01, "");
    SimulatedMaster master(*world);
    // The policy the simulated Master saves is what the dialog finds as the account's registration
    // policy, which makes registering to that Master possible.
    SetAccountSetting("registration_policy", master.SaveRegistrationPolicy("Pupils"));
    // Host and port together send the registration to the world's own server on this machine.
    SetAccountSetting("management_host", "localhost");
    world->policy.Write("ManagementServerPort=" + std::to_string(world->server.Port()) + "\n");
    // Yes agrees to register; OK closes the message about the failure.
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    const int rc = Run(false, [&](CPersonalizePinDlg& dialog) {
        // Submit is not used here, because the five tries need the longer wait given below.
        for (auto& [id, text] :
             std::vector<std::pair<int, const char*>>{{202, "Ann Smith"}, {204, "2468"}, {205, "2468"}})
            Guikit::Type(Edit(dialog, id), text);
        Guikit::Click(Footer(dialog, 1));
        ASSERT_TRUE(Guikit::WaitUntil([&] { return !dialog.Busy(); }, "five tries", 40));
        Guikit::Settle();
        EXPECT_TRUE(Edit(dialog, 204)->IsShown()) << "back on the PIN page";
        Guikit::Click(Footer(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
    // The size is asserted first because the next check reads the second text.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], LoadFormattedString(3108, L"USB token"));
    // The failure comes before the PIN is set, so the token keeps its starting PIN and holds no
    // registration to the Master.
    EXPECT_EQ(Pin(), PinForm("12345678"));
    EXPECT_FALSE(Varnock::IsRegisteredTo(world->Management(), SimulatedMaster::kId));
}

}  // namespace

namespace {

// The policy's complexity text opens under its link, growing the window by
// its lines, and closes again.
TEST_F(PersonalizeScreen, ComplexityTextOpensAndCloses) {
    world->policy.Write("PinComplexityMessage=At least 6 characters\n");
    world->PlugToken(kUser, 0x01, "");
    const int rc = Run(false, [&](CPersonalizePinDlg& dialog) {
        wxWindow* link = dialog.FindWindow(206);
        wxWindow* text = dialog.FindWindow(207);
        ASSERT_TRUE(link->IsShown());
        EXPECT_FALSE(text->IsShown());
        // The hidden control already holds the policy's text; opening only shows it.
        EXPECT_EQ(Dlgkit::GetControlText(text), "At least 6 characters");
        // The height before opening is the measure for both later checks: larger when open,
        // exactly this again when closed.
        const int closed = dialog.GetSize().GetHeight();
        // Sends the link's own event in place of a mouse click. ProcessEvent runs the handlers
        // before it returns, and Settle lets the new layout finish before anything is measured.
        auto click = [&] {
            Dlgkit::LinkEvent event(Dlgkit::EVT_DLG_LINK, 206, 0, L"", L"");
            event.SetEventObject(link);
            link->GetEventHandler()->ProcessEvent(event);
            Guikit::Settle();
        };
        click();
        EXPECT_TRUE(text->IsShown());
        EXPECT_GT(dialog.GetSize().GetHeight(), closed);
        // The link's label follows the state: string 3144 while the text is open, 3143 once it is
        // closed.
        EXPECT_EQ(Dlgkit::GetControlText(link), LoadStringEntry(3144));
        // The button's own rectangle is relative to the panel it sits on, so the panel's rectangle
        // is used for the comparison.
        EXPECT_LE(text->GetRect().GetBottom(), Footer(dialog, 1)->GetParent()->GetRect().GetTop())
            << "the text stays above the footer";
        AccountScreen::SavePictureIfAsked(&dialog, "personalize_pin_complexity");
        click();
        EXPECT_FALSE(text->IsShown());
        // Equality shows that closing takes back all the height that opening added, so repeated
        // clicks do not make the window creep.
        EXPECT_EQ(dialog.GetSize().GetHeight(), closed);
        EXPECT_EQ(Dlgkit::GetControlText(link), LoadStringEntry(3143));
        Guikit::Click(Footer(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

}  // namespace
