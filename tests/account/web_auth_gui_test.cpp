// The secure sign-in dialog on screen, end to end: a simulated USB token, the
// link's vault server, the account test service and the soft-token wizard.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <memory>

#include "account/add_soft_token_dlg.h"
#include "account/add_usb_token_dlg.h"
#include "account/dlgkit/controls.h"
#include "account/minidriver_policy.h"
#include "account/personalize_pin_dlg.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "account/web_auth_dlg.h"
#include "platform/shell_open.h"
#include "testkit/login_service.h"
#include "testkit/loopback_listener.h"
#include "tests/account/account_fixture.h"
#include "tests/account/screen.h"
#include "tests/account/sign_in_world.h"
#include "tests/account/simulated_master.h"
#include "tests/guikit/guikit.h"
#include "token/card_connection.h"
#include "token/card_support.h"
#include "token/management_info.h"
#include "token/master_rules.h"
#include "vault/own_channel.h"
#include "vault/status.h"

namespace {

// The account service knows the same token by its digits alone, as "0500001234".
const Varnock::TokenId kUser = Varnock::ParseTokenId("05-00-00-12-34");

// Runs the real dialog inside its modal loop. Since RunWebAuthDialog() returns only when the
// dialog has ended, whatever a test does on screen must be queued beforehand with
// Guikit::OnNextModal().
class WebAuthScreen : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        world = std::make_unique<SignInWorld>();
        // Keeps addresses from being opened on the desktop and records them instead; 0 reports
        // success to the caller. The hook holds this fixture's pointer, so TearDown() has to put
        // the previous one back.
        previousShell_ = Platform::SetShellOpenHook([this](const std::string& address) {
            opened.push_back(address);
            return 0;
        });
        // After the simulated service, so that its token handle uses it.
        client = std::make_unique<Varnock::TokenClient>();
    }
    // Undoes SetUp() in reverse: the client goes first because its token handle uses the simulated
    // service that the world holds.
    void TearDown() override {
        client.reset();
        Platform::SetShellOpenHook(previousShell_);
        world.reset();
        AccountServiceTest::TearDown();
    }

    // Runs the sign-in for `link`; `whileShown` acts on the dialog.
    int SignIn(const Varnock::VaultLink& link, std::function<void(CWebAuthDlg&)> whileShown) {
        // Queued before the dialog exists and run from its modal loop. The tests' lambdas may
        // capture locals by reference, because the call below does not return before the dialog is
        // done.
        Guikit::OnNextModal([whileShown = std::move(whileShown)](wxDialog& dialog) {
            auto* signIn = dynamic_cast<CWebAuthDlg*>(&dialog);
            if (signIn == nullptr) return Guikit::Fail("not the sign-in dialog");
            if (!Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the sign-in dialog")) return;
            whileShown(*signIn);
        });
        return client->RunWebAuthDialog(link, "", "020000001234");
    }
    // The page number alone is not enough: the worker must be idle and the dialog visible too, or
    // a test could type into a page that is about to change.
    static bool WaitForPage(CWebAuthDlg& dialog, int page) {
        return Guikit::WaitUntil(
            [&] {
                return dialog.ShownPage() == page && dialog.Engine().WorkerState() == 0 &&
                       dialog.IsShownOnScreen();
            },
            "page " + std::to_string(page));
    }
    static wxWindow* Control(wxWindow& dialog, int id) { return dialog.FindWindow(id); }
    // In these tests button 1 submits the page and button 2 cancels the sign-in.
    static wxWindow* FooterButton(wxWindow& dialog, int id) {
        return AccountScreen::FooterButton(dialog, id);
    }

    std::unique_ptr<SignInWorld> world;
    std::unique_ptr<Varnock::TokenClient> client;
    std::vector<std::string> opened;

private:
    Platform::ShellOpenHook previousShell_;
};

TEST_F(WebAuthScreen, UsbSignInAuthenticatesTheSession) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    // An active token needs no account step, so the sign-in goes straight on after the PIN.
    service_->Override("query-usb-token.php", Testkit::HttpReply::Text(200, "Status=Active"));
    Varnock::CancelPoll poll;
    // A poll of the test's own, so that the check after the sign-in can tell a restored pointer
    // from one merely left null.
    client->vaultClient.cancel_poll = &poll;
    Varnock::MessageSink* sink = client->vaultClient.message_sink;
    const int rc = SignIn(world->SessionLink(), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 4));
        EXPECT_EQ(Dlgkit::GetControlText(Control(dialog, 203)).ToStdWstring(), L"USB token - Ann Smith");
        EXPECT_TRUE(Control(dialog, 209)->IsShown()) << "Forgot your PIN?";
        EXPECT_FALSE(FooterButton(dialog, 3229)->IsShown()) << "no soft tokens for another server";
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page4_usb_token");
        Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "1234");
        Guikit::Click(FooterButton(dialog, 1));
        // Lets the click be handled, so that the picture shows the busy page and not the PIN page.
        Guikit::Settle();
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page0_busy");
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(client->vaultClient.cancel_poll, &poll) << "the sign-in put back the poll it found";
    EXPECT_EQ(client->vaultClient.message_sink, sink);
    // The poll is a local of this test, while the client lives on until TearDown().
    client->vaultClient.cancel_poll = nullptr;
}

TEST_F(WebAuthScreen, PinEditTakesWholeUtf8UpToItsLimit) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    const int rc = SignIn(world->SessionLink(), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 4));
        auto* edit = static_cast<wxTextCtrl*>(Control(dialog, 206));
        // 71 characters are typed and 63 stay: the two-byte letter and 62 times x. In UTF-8 that
        // is 2 + 62 = 64 bytes, one more than the character count, so a buffer sized by characters
        // would lose the last byte.
        Guikit::Type(edit, wxString::FromUTF8("\xC3\xA9") + wxString(70, 'x'));
        EXPECT_EQ(edit->GetValue().length(), 63u) << "the edit stops at 63 characters";
        EXPECT_EQ(dialog.ReadPin().size(), 64u) << "read whole as UTF-8, not cut";
        Guikit::Click(FooterButton(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

TEST_F(WebAuthScreen, HardwareSessionOffersNoSoftToken) {
    // Makes the link's server count as the deployment's own. The USB test above leaves this unset
    // and expects button 3229 to be hidden.
    SetAccountSetting("vault_host", "localhost");
    const int rc = SignIn(world->SessionLink(true), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 2));
        EXPECT_TRUE(Control(dialog, 210)->IsShown()) << "Connect a USB Security Token";
        EXPECT_FALSE(Control(dialog, 211)->IsShown());
        EXPECT_TRUE(FooterButton(dialog, 3229)->IsShown()) << "Sign in Assistance?";
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page2_no_token");
        Guikit::Click(FooterButton(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

TEST_F(WebAuthScreen, SoftSessionWithoutSoftTokensOpensTheWizard) {
    SetAccountSetting("vault_host", "localhost");
    bool wizardShown = false;
    // The sign-in and the wizard it opens at once: which one's loop runs its
    // action first depends on the timer, so one action serves both.
    auto act = [&](wxDialog& dialog) {
        // When this runs in the sign-in's loop it leaves that dialog open and untouched; only the
        // wizard is acted on.
        if (dynamic_cast<CAddSoftTokenDlg*>(&dialog) == nullptr) return;
        wizardShown = true;
        Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the wizard");
        // Cancelling the wizard is the only input of this test, so the result below shows that the
        // sign-in ends as cancelled along with it.
        Guikit::PressEscape(&dialog);
    };
    Guikit::OnNextModal(act);
    Guikit::OnNextModal(act);
    const int rc = client->RunWebAuthDialog(world->SessionLink(false, true), "", "");
    EXPECT_TRUE(wizardShown);
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

TEST_F(WebAuthScreen, LinkOfKindNoneAsksForTheSoftware) {
    // A link left as constructed has no kind, which leads to page 1. OK is disabled there, so the
    // test leaves by Cancel.
    Varnock::VaultLink none;
    const int rc = SignIn(none, [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(Guikit::WaitUntil([&] { return Control(dialog, 207)->IsShown(); }, "page 1"));
        EXPECT_FALSE(FooterButton(dialog, 1)->IsEnabled());
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page1_software");
        Guikit::Click(FooterButton(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

TEST_F(WebAuthScreen, NewTokenIsPersonalizedThenSignsInWithTheNewPin) {
    // With these two policy values the personalization takes a single page: name, PIN and PIN
    // again. The next test goes through registration and the recovery page instead.
    world->policy.Write("SkipRecoverySetup=1\nMasterTokenManagement=0\n");
    world->PlugToken(kUser, 0x01, "");
    service_->Override("query-usb-token.php", Testkit::HttpReply::Text(200, "Status=Active"));
    bool personalized = false;
    auto act = [&](wxDialog& dialog) {
        auto* personalize = dynamic_cast<CPersonalizePinDlg*>(&dialog);
        if (personalize == nullptr) return;
        Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the personalization dialog");
        AccountScreen::SavePictureIfAsked(&dialog, "personalize_pin_page");
        Guikit::Type(static_cast<wxTextCtrl*>(dialog.FindWindow(202)), "Ann Smith");
        Guikit::Type(static_cast<wxTextCtrl*>(dialog.FindWindow(204)), "2468");
        Guikit::Type(static_cast<wxTextCtrl*>(dialog.FindWindow(205)), "2468");
        Guikit::Click(FooterButton(dialog, 1));
        // Stays in the action until the dialog has left its modal state, so the flag is true only
        // if personalization really came to its end.
        personalized = Guikit::WaitUntil([&] { return !dialog.IsModal(); }, "the end of personalization");
    };
    Guikit::OnNextModal(act);
    // Queued twice, once for the sign-in and once for the personalization dialog; the action
    // ignores whichever is not its own.
    Guikit::OnNextModal(act);
    const int rc = client->RunWebAuthDialog(world->SessionLink(), "", "020000001234");
    EXPECT_TRUE(personalized);
    // Nobody typed a PIN into the sign-in itself, so success means that it took over the one set
    // during personalization.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    EXPECT_EQ(world->EventsWithId(kEventPersonalized), 1);
}

}  // namespace

namespace {

// The whole road of a new token: the sign-in hands it to the personalization
// dialog, which registers it with the deployment's management server under
// its registration policy (served by a Master), sets the PIN, stores the
// recovery texts, and the sign-in goes on with the new PIN.
TEST_F(WebAuthScreen, NewTokenRegistersPersonalizesAndSignsIn) {
    // Tokens are listed by identifier, highest first: the sign-in finds
    // this one before the Master.
    world->PlugToken(Varnock::ParseTokenId("92-00-00-12-34"), 0x01, "");
    SimulatedMaster master(*world);
    // The registration policy comes from the Master and has to be in the settings before the
    // dialog looks for it.
    SetAccountSetting("registration_policy", master.SaveRegistrationPolicy("Pupils"));
    SetAccountSetting("management_host", "localhost");
    // The management server is the world's own server on this port, so one server takes both the
    // registration and the sign-in.
    world->policy.Write("ManagementServerPort=" + std::to_string(world->server.Port()) + "\n");
    service_->Override("query-usb-token.php", Testkit::HttpReply::Text(200, "Status=Active"));
    // The Master must be ready before the dialog starts, as registration happens inside the
    // blocking call below. Finish() later tells how its part went.
    master.ServeOne();
    Guikit::ScriptMessageBoxes({wxYES});
    bool recoveryShown = false;
    auto act = [&](wxDialog& dialog) {
        auto* personalize = dynamic_cast<CPersonalizePinDlg*>(&dialog);
        if (personalize == nullptr) return;
        Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the personalization dialog");
        auto fill = [&](std::vector<std::pair<int, const char*>> fields) {
            for (auto& [id, text] : fields)
                Guikit::Type(static_cast<wxTextCtrl*>(dialog.FindWindow(id)), text);
            Guikit::Click(FooterButton(dialog, 1));
            // A step ends in one of two ways: the dialog goes on to another page and is no longer
            // busy, or the last step closes it. Waiting for just one of them would time out on the
            // other.
            Guikit::WaitUntil([&] { return !personalize->Busy() || !dialog.IsModal(); }, "the step's end");
        };
        fill({{202, "Ann Smith"}, {204, "2468"}, {205, "2468"}});
        // Read after the first step, which should lead to the recovery page. If it did not, the
        // second fill is skipped and the check after the run reports it.
        recoveryShown = dialog.FindWindow(210)->IsShown();
        if (recoveryShown) fill({{210, "ann@example.org"}, {211, "ann@example.org"}, {213, "7700 900123"}});
    };
    Guikit::OnNextModal(act);
    Guikit::OnNextModal(act);
    // The capture surrounds the whole run and is collected before the checks, so that their own
    // output is not swallowed.
    testing::internal::CaptureStdout();
    const int rc = client->RunWebAuthDialog(world->SessionLink(), "", "020000001234");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(master.Finish(), 0);
    EXPECT_TRUE(recoveryShown);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    // The 0 tells a new token from one whose PIN has expired, which is personalized through the
    // same dialog.
    EXPECT_NE(printed.find("token needs to be personalized, pin_expired=0\n"), std::string::npos) << printed;
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    // A search backwards from position 0 can match only at the start, so a result of 0 means that
    // the message begins with this text.
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message.ToStdWstring().rfind(
                  LoadFormattedString(3102, L"USB token"), 0),
              0u);
    EXPECT_TRUE(Varnock::IsRegisteredTo(world->Management(), SimulatedMaster::kId));
    EXPECT_EQ(world->EventsWithId(kEventPersonalized), 1);
    // The token holds the PIN in its card form, so the expected value is converted the same way
    // before comparing.
    EXPECT_EQ(world->token->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "2468"));
}

}  // namespace

namespace {

// The service asks for an account step: the sign-in hides itself under the
// USB token wizard, and once the wizard is done it shows itself again and
// finishes the sign-in.
TEST_F(WebAuthScreen, AccountStepRunsTheUsbWizardThenSignsIn) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    // The account's address is stored on the token as well as at the service, so the wizard can
    // match the two without asking.
    Varnock::GroupList texts;
    texts.text8C = "ann@example.org";
    world->token->SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(texts));
    // The wizard finds the account complete and ends at once.
    service_->AddAccount("ann@example.org", {});
    Testkit::ServiceToken done;
    done.email = "ann@example.org";
    done.verified = true;
    service_->AddUsbToken("0500001234", done);
    // Replaces one answer only. Queries after the wizard get the service's usual reply; a lasting
    // override would send the sign-in back to the wizard.
    service_->OverrideNext("query-usb-token.php",
                           Testkit::HttpReply::Text(200, "Status=Account+Creation+Required"));
    // Set by the first action and read by the second, which runs while the first is still waiting
    // inside its own loop.
    CWebAuthDlg* signIn = nullptr;
    bool wizardShown = false;
    bool hiddenMeanwhile = false;
    bool shownAgain = false;
    Guikit::OnNextModal([&](wxDialog& dialog) {
        signIn = dynamic_cast<CWebAuthDlg*>(&dialog);
        if (signIn == nullptr) return Guikit::Fail("not the sign-in dialog");
        ASSERT_TRUE(WaitForPage(*signIn, 4));
        Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "1234");
        Guikit::Click(FooterButton(dialog, 1));
        // The wizard opens and ends from this loop; then the sign-in is back.
        shownAgain = Guikit::WaitUntil([&] { return wizardShown && dialog.IsShown(); }, "the sign-in again");
    });
    Guikit::OnNextModal([&](wxDialog& dialog) {
        wizardShown = dynamic_cast<CAddUSBTokenDlg*>(&dialog) != nullptr;
        // Sampled while the wizard is up, the one time when the sign-in should be hidden. The
        // action does nothing to the wizard, which closes by itself.
        hiddenMeanwhile = signIn != nullptr && !signIn->IsShown();
    });
    const int rc = client->RunWebAuthDialog(world->SessionLink(), "", "020000001234");
    EXPECT_TRUE(wizardShown);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
}

// A server that opens the channel and then never answers a request. The
// transport asks the cancel poll only once the request's own time-out (10 s)
// has passed, and then goes on waiting up to a minute while the poll says so:
// after Cancel it ends at that time-out.
TEST_F(WebAuthScreen, CancelDuringANetworkWaitEndsPromptly) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Testkit::LoopbackListener silent;
    ASSERT_TRUE(silent.Start([](int fd) {
        uint8_t hello[Varnock::kChannelHelloSize];
        if (!Testkit::ReadExact(fd, hello, sizeof hello)) return;
        // Sends the client's own hello back with the first two bytes set to the channel's magic,
        // which is enough to open the channel.
        hello[0] = Varnock::kChannelMagic[0];
        hello[1] = Varnock::kChannelMagic[1];
        if (!Testkit::WriteAll(fd, hello, sizeof hello)) return;
        uint8_t byte;
        // Reads and drops whatever arrives until the client closes the connection; then the read
        // fails and the handler ends.
        while (Testkit::ReadExact(fd, &byte, 1)) {
        }
    }));
    Varnock::VaultLink link = world->SessionLink();
    // Still the world's session link, but led to the silent listener.
    link.port = silent.Port();
    const int rc = SignIn(link, [&](CWebAuthDlg& dialog) {
        // The sign-in opens the link's session before it asks for the PIN.
        ASSERT_TRUE(Guikit::WaitUntil([&] { return silent.Accepted() > 0; }, "the connection"));
        Guikit::Settle();
        // Makes sure that Cancel is pressed during the network wait; with an idle worker the test
        // would pass without trying anything.
        ASSERT_TRUE(dialog.Engine().WorkerRunning()) << "still waiting for the server";
        Guikit::Click(FooterButton(dialog, 2));
        Guikit::Settle();
        // Cancel does not close the dialog at once. Both buttons go off while the worker is still
        // in its request, and the dialog ends when the worker does.
        EXPECT_FALSE(FooterButton(dialog, 1)->IsEnabled());
        EXPECT_FALSE(FooterButton(dialog, 2)->IsEnabled());
        // The limit lies above the 10 s time-out and well below the minute the transport could go
        // on waiting, so a sign-in that ignored Cancel would fail here.
        EXPECT_TRUE(Guikit::WaitUntil([&] { return !dialog.IsModal(); }, "the end after Cancel", 25));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 0);
}

}  // namespace

namespace {

// A soft token stored on this computer for the deployment's vault server
// signs a soft session in with its PIN on page 3.
TEST_F(WebAuthScreen, SoftTokenSignsIn) {
    // A vault server apart from the world's; the login service is attached to it before it starts.
    Testkit::VaultTestServer soft{Testkit::VaultTestServer::Options{}};
    Testkit::LoginService softLogins(soft);
    ASSERT_TRUE(soft.Start());
    // Host and port must name the same server as the token and the link below, or the stored token
    // would not be offered for this session.
    SetAccountSetting("vault_host", "localhost:" + std::to_string(soft.Port()));
    const Varnock::TokenId id = Varnock::ParseTokenId("F1-00-00-00-42");
    ASSERT_EQ(client->vaultClient.CreateSoftToken("localhost", soft.Port(), id, 0, "ann@test.invalid", "5678",
                                                  "laptop", false),
              0);
    Testkit::ServiceToken entry;
    entry.email = "ann@test.invalid";
    entry.status = "Active";
    // The service's entry uses the same identifier as above, written without dashes; Active means
    // that no account step comes between.
    service_->AddSoftToken("F100000042", entry);
    // Built by hand because the world's own links lead to its other server; soft_session is what
    // asks for a soft token.
    Varnock::VaultLink link;
    link.kind = Varnock::kVaultLinkSession;
    link.host = "localhost";
    link.port = soft.Port();
    link.soft_session = 1;
    const int rc = SignIn(link, [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 3));
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page3_soft_token");
        Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "5678");
        Guikit::Click(FooterButton(dialog, 1));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

}  // namespace
