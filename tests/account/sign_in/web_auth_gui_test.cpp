// The secure sign-in dialog on screen, end to end: a simulated USB token, the
// link's vault server, the account test service and the soft-token wizard.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <memory>

#include "account/enrolment/add_soft_token_dlg.h"
#include "account/enrolment/add_usb_token_dlg.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/enrolment/enrolment_rules.h"
#include "account/minidriver_policy.h"
#include "account/personalize/personalize_pin_dlg.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "account/sign_in/web_auth_dlg.h"
#include "account/sign_in/web_auth_engine.h"
#include "platform/shell_open.h"
#include "testkit/login_service.h"
#include "testkit/loopback_listener.h"
#include "tests/account/account_fixture.h"
#include "tests/account/screen.h"
#include "tests/account/sign_in_world.h"
#include "tests/account/simulated_master.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/memory_scan.h"
#include "tests/guikit/served_while_held.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "vault/net/own_channel.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/status.h"

namespace {

const Varnock::TokenId kUser = Varnock::ParseTokenId("05-00-00-12-34");

class WebAuthScreen : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        world = std::make_unique<SignInWorld>();
        previousShell_ = Platform::SetShellOpenHook([this](const std::string& address) {
            opened.push_back(address);
            return 0;
        });
        // After the simulated service, so that its token handle uses it.
        client = std::make_unique<Varnock::TokenClient>();
    }
    void TearDown() override {
        client.reset();
        Platform::SetShellOpenHook(previousShell_);
        world.reset();
        AccountServiceTest::TearDown();
    }

    // Runs the sign-in for `link`; `whileShown` acts on the dialog.
    int SignIn(const Varnock::VaultLink& link, std::function<void(CWebAuthDlg&)> whileShown) {
        Guikit::OnNextModal([whileShown = std::move(whileShown)](wxDialog& dialog) {
            auto* signIn = dynamic_cast<CWebAuthDlg*>(&dialog);
            if (signIn == nullptr) return Guikit::Fail("not the sign-in dialog");
            if (!Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the sign-in dialog")) return;
            whileShown(*signIn);
        });
        return client->RunWebAuthDialog(link, "", "020000001234");
    }
    static bool WaitForPage(CWebAuthDlg& dialog, int page) {
        return Guikit::WaitUntil(
            [&] {
                return dialog.ShownPage() == page && dialog.Engine().WorkerState() == 0 &&
                       dialog.IsShownOnScreen();
            },
            "page " + std::to_string(page));
    }
    static wxWindow* Control(wxWindow& dialog, int id) { return dialog.FindWindow(id); }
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
    service_->Override("query-usb-token.php", Testkit::HttpReply::Text(200, "Status=Active"));
    Varnock::CancelPoll poll;
    client->vaultClient.cancel_poll = &poll;
    Varnock::MessageSink* sink = client->vaultClient.message_sink;
    const int rc = SignIn(world->SessionLink(), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 4));
        EXPECT_EQ(Dlgkit::GetControlText(Control(dialog, 203)).ToStdWstring(), L"USB token - Ann Smith");
        EXPECT_TRUE(Control(dialog, 209)->IsShown()) << "Forgot your PIN?";
        EXPECT_FALSE(FooterButton(dialog, 3229)->IsShown()) << "no soft tokens for another server";
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page4_usb_token");
        EXPECT_FALSE(FooterButton(dialog, 1)->IsEnabled()) << "OK greyed while there is no PIN";
        Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "1234");
        EXPECT_TRUE(FooterButton(dialog, 1)->IsEnabled()) << "a PIN to send";
        Guikit::Click(FooterButton(dialog, 1));
        Guikit::Settle();
        AccountScreen::SavePictureIfAsked(&dialog, "web_auth_page0_busy");
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(client->vaultClient.cancel_poll, &poll) << "the sign-in put back the poll it found";
    EXPECT_EQ(client->vaultClient.message_sink, sink);
    client->vaultClient.cancel_poll = nullptr;
}

// A USB token keeps at most 8 characters of a PIN: its edit takes no more.
TEST_F(WebAuthScreen, PinEditTakesWholeUtf8UpToTheTokensLongestPin) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    const int rc = SignIn(world->SessionLink(), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 4));
        auto* edit = static_cast<wxTextCtrl*>(Control(dialog, 206));
        Guikit::Type(edit, wxString::FromUTF8("\xC3\xA9") + wxString(70, 'x'));
        EXPECT_EQ(edit->GetValue().length(), 8u) << "the edit stops at the token's longest PIN";
        EXPECT_EQ(dialog.ReadPin().size(), 9u) << "read whole as UTF-8, not cut";
        Guikit::Click(FooterButton(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

// A PIN typed and left (a wrong one sent back to the PIN page, a Cancel) is
// cleared without a wide copy of it left in memory.
TEST_F(WebAuthScreen, AClearedPinLeavesNoCopyInMemory) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Guikit::ScriptMessageBoxes({wxOK});
    // As long as the field takes, so that every digit reaches it.
    const std::string wrong = "86429753";
    const std::string left = "53128642";
    const int rc = SignIn(world->SessionLink(), [&](CWebAuthDlg& dialog) {
        ASSERT_TRUE(WaitForPage(dialog, 4));
        auto* edit = static_cast<wxTextCtrl*>(Control(dialog, 206));
        // Key by key: the test itself holds no wide copy.
        for (char c : wrong) Guikit::Type(edit, wxString(c));
        ASSERT_EQ(edit->GetLastPosition(), static_cast<long>(wrong.size()))
            << "the whole PIN is in the field";
        Guikit::Click(FooterButton(dialog, 1));
        ASSERT_TRUE(Guikit::WaitUntil([&] { return !Guikit::ShownMessageBoxes().empty(); }, "the wrong PIN"));
        ASSERT_TRUE(WaitForPage(dialog, 4));
        EXPECT_TRUE(edit->IsEmpty());
        EXPECT_FALSE(Guikit::MemoryHoldsWide(wrong.substr(4))) << "after the wrong PIN";
        for (char c : left) Guikit::Type(edit, wxString(c));
        Guikit::Click(FooterButton(dialog, 2));
    });
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
    EXPECT_FALSE(Guikit::MemoryHoldsWide(left.substr(4))) << "after Cancel";
}

TEST_F(WebAuthScreen, HardwareSessionOffersNoSoftToken) {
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
        if (dynamic_cast<CAddSoftTokenDlg*>(&dialog) == nullptr) return;
        wizardShown = true;
        Guikit::WaitUntil([&] { return dialog.IsShownOnScreen(); }, "the wizard");
        Guikit::PressEscape(&dialog);
    };
    Guikit::OnNextModal(act);
    Guikit::OnNextModal(act);
    const int rc = client->RunWebAuthDialog(world->SessionLink(false, true), "", "");
    EXPECT_TRUE(wizardShown);
    EXPECT_EQ(rc, Varnock::kCancelledByUser);
}

TEST_F(WebAuthScreen, LinkOfKindNoneAsksForTheSoftware) {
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
        personalized = Guikit::WaitUntil([&] { return !dialog.IsModal(); }, "the end of personalization");
    };
    Guikit::OnNextModal(act);
    Guikit::OnNextModal(act);
    const int rc = client->RunWebAuthDialog(world->SessionLink(), "", "020000001234");
    EXPECT_TRUE(personalized);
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
    SetAccountSetting("registration_policy", master.SaveRegistrationPolicy("Pupils"));
    SetAccountSetting("management_host", "localhost");
    world->policy.Write("ManagementServerPort=" + std::to_string(world->server.Port()) + "\n");
    service_->Override("query-usb-token.php", Testkit::HttpReply::Text(200, "Status=Active"));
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
            Guikit::WaitUntil([&] { return !personalize->Busy() || !dialog.IsModal(); }, "the step's end");
        };
        fill({{202, "Ann Smith"}, {204, "2468"}, {205, "2468"}});
        recoveryShown = dialog.FindWindow(210)->IsShown();
        if (recoveryShown) fill({{210, "ann@example.org"}, {211, "ann@example.org"}, {213, "7700 900123"}});
    };
    Guikit::OnNextModal(act);
    Guikit::OnNextModal(act);
    testing::internal::CaptureStdout();
    const int rc = client->RunWebAuthDialog(world->SessionLink(), "", "020000001234");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(master.Finish(), 0);
    EXPECT_TRUE(recoveryShown);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(client->vaultClient.GetSessionInfo().authenticated, 1);
    EXPECT_NE(printed.find("token needs to be personalized, pin_expired=0\n"), std::string::npos) << printed;
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message.ToStdWstring().rfind(
                  LoadFormattedString(3102, L"USB token"), 0),
              0u);
    EXPECT_TRUE(Varnock::IsRegisteredTo(world->Management(), SimulatedMaster::kId));
    EXPECT_EQ(world->EventsWithId(kEventPersonalized), 1);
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
    Varnock::GroupList texts;
    texts.text8C = "ann@example.org";
    world->token->SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(texts));
    // The wizard finds the account complete and ends at once.
    service_->AddAccount("ann@example.org", {});
    Testkit::ServiceToken done;
    done.email = "ann@example.org";
    done.verified = true;
    service_->AddUsbToken("0500001234", done);
    service_->OverrideNext("query-usb-token.php",
                           Testkit::HttpReply::Text(200, "Status=Account+Creation+Required"));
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
        hello[0] = Varnock::kChannelMagic[0];
        hello[1] = Varnock::kChannelMagic[1];
        if (!Testkit::WriteAll(fd, hello, sizeof hello)) return;
        uint8_t byte;
        while (Testkit::ReadExact(fd, &byte, 1)) {
        }
    }));
    Varnock::VaultLink link = world->SessionLink();
    link.port = silent.Port();
    const int rc = SignIn(link, [&](CWebAuthDlg& dialog) {
        // The sign-in opens the link's session before it asks for the PIN.
        ASSERT_TRUE(Guikit::WaitUntil([&] { return silent.Accepted() > 0; }, "the connection"));
        Guikit::Settle();
        ASSERT_TRUE(dialog.Engine().WorkerRunning()) << "still waiting for the server";
        Guikit::Click(FooterButton(dialog, 2));
        Guikit::Settle();
        EXPECT_FALSE(FooterButton(dialog, 1)->IsEnabled());
        EXPECT_FALSE(FooterButton(dialog, 2)->IsEnabled());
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
    Testkit::VaultTestServer soft{Testkit::VaultTestServer::Options{}};
    Testkit::LoginService softLogins(soft);
    ASSERT_TRUE(soft.Start());
    SetAccountSetting("vault_host", "localhost:" + std::to_string(soft.Port()));
    const Varnock::TokenId id = Varnock::ParseTokenId("F1-00-00-00-42");
    ASSERT_EQ(client->vaultClient.CreateSoftToken("localhost", soft.Port(), id, 0, "ann@test.invalid", "5678",
                                                  "laptop", false),
              0);
    Testkit::ServiceToken entry;
    entry.email = "ann@test.invalid";
    entry.status = "Active";
    service_->AddSoftToken("F100000042", entry);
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

namespace {

// Soft tokens of the deployment's vault server, stood in by a test server.
class SoftTokenScreen : public WebAuthScreen {
protected:
    void SetUp() override {
        WebAuthScreen::SetUp();
        ASSERT_TRUE(soft.Start());
        SetAccountSetting("vault_host", "localhost:" + std::to_string(soft.Port()));
    }
    Varnock::VaultLink SoftLink() const {
        Varnock::VaultLink link;
        link.kind = Varnock::kVaultLinkSession;
        link.host = "localhost";
        link.port = soft.Port();
        link.soft_session = 1;
        return link;
    }
    static void Fill(wxWindow& dialog, int id, const std::string& text) {
        auto* edit = static_cast<wxTextCtrl*>(dialog.FindWindow(id));
        edit->ChangeValue(wxString());
        Guikit::Type(edit, wxString::FromUTF8(text));
    }
    static void Ok(wxWindow& dialog) {
        Guikit::Click(FooterButton(dialog, 1));
        Guikit::Settle();
    }
    static bool WaitForWizardPage(CAddSoftTokenDlg& wizard, int page) {
        return Guikit::WaitUntil([&] { return !wizard.IsBusy() && wizard.CurrentPage() == page; },
                                 "wizard page " + std::to_string(page));
    }

    Testkit::VaultTestServer soft{Testkit::VaultTestServer::Options{}};
    Testkit::LoginService softLogins{soft};
};

// A new soft token left on the account page (Cancel, the close box, or
// Change User) is kept on disk; the next sign-in finds it, asks the service
// for its status and resumes the enrolment where it stopped, then signs in.
TEST_F(SoftTokenScreen, AnEnrolmentLeftHalfWayResumesAtTheNextSignIn) {
    enum class Leave { kCancel, kClose, kChangeUser };
    // Each case a user and a soft token of its own.
    const struct {
        const char* name;
        Leave leave;
        const char* email;
        uint64_t id;
    } cases[] = {{"Cancel", Leave::kCancel, "cancel@test.invalid", 0xF100001000ULL},
                 {"close box", Leave::kClose, "close@test.invalid", 0xF100002000ULL},
                 {"Change User", Leave::kChangeUser, "change@test.invalid", 0xF100003000ULL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case's soft token is on disk.
        for (const Varnock::TokenId& stored : Varnock::EnumerateSoftTokenFiles()) Varnock::DeleteSoftTokenFile(stored);
        const Varnock::TokenId kNew{{static_cast<uint8_t>(c.id >> 32), static_cast<uint8_t>(c.id >> 24),
                                     static_cast<uint8_t>(c.id >> 16), static_cast<uint8_t>(c.id >> 8),
                                     static_cast<uint8_t>(c.id)}};
        service_->SetNextSoftToken(c.id, 0);
        // The sign-in and the wizards it opens: which loop runs its action
        // first depends on the timer, so each action serves all of them.
        int wizards = 0;
        auto firstRun = [&](wxDialog& d) {
            auto* wizard = dynamic_cast<CAddSoftTokenDlg*>(&d);
            if (wizard == nullptr) return;
            if (!Guikit::WaitUntil([&] { return wizard->IsShownOnScreen(); }, "the wizard")) return;
            if (++wizards == 2) {
                // Change User went back to the sign-in, which found the new
                // soft token and resumed at once; the user cancels there.
                if (WaitForWizardPage(*wizard, 5)) Guikit::Click(FooterButton(*wizard, 2));
                return;
            }
            // No soft token yet: the wizard for a new one.
            Fill(*wizard, kCtlEmail, c.email);
            Fill(*wizard, kCtlNewPin, "2468");
            Fill(*wizard, kCtlConfirmPin, "2468");
            Ok(*wizard);
            if (!WaitForWizardPage(*wizard, 5)) return;
            if (c.leave == Leave::kCancel) Guikit::Click(FooterButton(*wizard, 2));
            if (c.leave == Leave::kClose) Guikit::PressEscape(wizard);
            if (c.leave == Leave::kChangeUser) Guikit::Click(FooterButton(*wizard, 3212));
        };
        Guikit::OnNextModal(firstRun);
        Guikit::OnNextModal(firstRun);
        if (c.leave == Leave::kChangeUser) Guikit::OnNextModal(firstRun);
        const int first = client->RunWebAuthDialog(SoftLink(), "", "020000001234");
        EXPECT_EQ(first, Varnock::kCancelledByUser);
        EXPECT_EQ(wizards, c.leave == Leave::kChangeUser ? 2 : 1);
        Varnock::SoftTokenAssociation record;
        ASSERT_EQ(Varnock::ReadSoftTokenFile(kNew, record), 0) << "kept on disk";

        bool resumed = false;
        auto secondRun = [&](wxDialog& d) {
            if (auto* wizard = dynamic_cast<CAddSoftTokenDlg*>(&d)) {
                if (!WaitForWizardPage(*wizard, 5)) return;  // routed by the status, not page 3
                Fill(*wizard, kCtlName, "New User");
                Fill(*wizard, kCtlDialCode, "+44");
                Fill(*wizard, kCtlPhone, "5550100");
                Ok(*wizard);
                if (!WaitForWizardPage(*wizard, 6)) return;
                Ok(*wizard);
                if (!WaitForWizardPage(*wizard, 7)) return;
                Fill(*wizard, kCtlCode, "123456");
                Ok(*wizard);
                resumed = true;
                return;
            }
            auto& dialog = static_cast<CWebAuthDlg&>(d);
            if (!Guikit::WaitUntil([&] { return resumed && !Guikit::OpenModals().empty() &&
                                                Guikit::OpenModals().back() == &d; },
                                   "the resumed enrolment"))
                return;
            if (!WaitForPage(dialog, 3)) return;
            // The wizard kept no PIN from the first run: the user types it.
            Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "2468");
            Guikit::Click(FooterButton(dialog, 1));
        };
        Guikit::OnNextModal(secondRun);
        Guikit::OnNextModal(secondRun);
        const int second = client->RunWebAuthDialog(SoftLink(), "", "020000001234");
        EXPECT_EQ(second, 0);
        EXPECT_EQ(client->vaultClient.GetSessionInfo().session_token, kNew);
        EXPECT_EQ(service_->RequestsOf("create-account.php").size(), 1u);
        EXPECT_TRUE(service_->HasAccount(c.email));
        client->vaultClient.Disconnect();
        service_->ClearRequests();
    }
}

// "Delete User" in Change User removes the soft token from the service, the
// disk and the list; the sign-in goes on with the one left.
TEST_F(SoftTokenScreen, DeleteUserInChangeUserRemovesTheSoftToken) {
    const Varnock::TokenId kAnn = Varnock::ParseTokenId("F1-00-00-00-41");
    const Varnock::TokenId kBob = Varnock::ParseTokenId("F1-00-00-00-42");
    for (const auto& [id, email] : {std::pair{kAnn, "ann@test.invalid"}, std::pair{kBob, "bob@test.invalid"}}) {
        ASSERT_EQ(client->vaultClient.CreateSoftToken("localhost", soft.Port(), id, 0, email, "5678", "", false),
                  0);
        Testkit::ServiceToken entry;
        entry.email = email;
        entry.status = "Active";
        service_->AddSoftToken(FormatTokenIdHex(id), entry);
    }
    const int rc = SignIn(SoftLink(), [&](CWebAuthDlg& dialog) {
        if (!WaitForPage(dialog, 3)) return;
        const Varnock::TokenId shown = dialog.Engine().SoftToken().token_id;
        const Varnock::TokenId other = shown == kAnn ? kBob : kAnn;
        Guikit::OnNextModal([&](wxDialog& chooser) {
            if (!Guikit::WaitUntil([&] { return chooser.IsShownOnScreen(); }, "the chooser")) return;
            auto* list = static_cast<wxListCtrl*>(chooser.FindWindow(3201));
            EXPECT_EQ(list->GetItemCount(), 2);
            Guikit::ScriptMessageBoxes({wxYES});
            // The service's answer held: the windows go on serving events.
            Testkit::HttpReply held;
            held.fault = Testkit::HttpReply::Fault::kHold;
            service_->OverrideNext("remove-soft-token.php", held);
            Guikit::ServedWhileHeld hold(
                [&] { return service_->RequestsOf("remove-soft-token.php").size() == 1; },
                [&] { service_->Server().ReleaseHeld(); });
            static_cast<Dlgkit::LinkControl*>(chooser.FindWindow(3229))->ActivateLink(1);  // "Delete User"
            EXPECT_TRUE(hold.Arrived());
            EXPECT_TRUE(hold.Served()) << "the request to the service ran on the user-interface thread";
            if (!Guikit::WaitUntil([&] { return list->GetItemCount() == 1; }, "the list without it")) return;
            Guikit::Click(chooser.FindWindow(1));
        });
        Guikit::Click(FooterButton(dialog, 3212));
        if (!Guikit::WaitUntil([&] { return dialog.Engine().SoftToken().token_id == other; }, "the other user"))
            return;
        Varnock::SoftTokenAssociation record;
        EXPECT_NE(Varnock::ReadSoftTokenFile(shown, record), 0) << "the file is gone";
        // Told to the service (whose answer, held and then cut, does not matter).
        const auto removals = service_->RequestsOf("remove-soft-token.php");
        EXPECT_EQ(removals.size(), 1u);
        if (!removals.empty()) {
            EXPECT_EQ(removals[0].fields.at("softtoken"), FormatTokenIdHex(shown));
        }
        // The page is laid out again once the other user's status is in.
        if (!Guikit::WaitUntil([&] { return dialog.Engine().LastAuthenticated() == other; }, "its status"))
            return;
        if (!WaitForPage(dialog, 3)) return;
        Guikit::Type(static_cast<wxTextCtrl*>(Control(dialog, 206)), "5678");
        Guikit::Click(FooterButton(dialog, 1));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Varnock::EnumerateSoftTokenFiles().size(), 1u);
}

}  // namespace
