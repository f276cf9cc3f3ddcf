// The secure sign-in's engine without a window: its ticks driven by the test,
// its follow-up dialogs answered by a scripted view, and real token, vault
// and account-service traffic behind it.
#include "account/sign_in/web_auth_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "account/minidriver_policy.h"
#include "account/strings.h"
#include "token/text.h"
#include "testkit/login_service.h"
#include "tests/account/web_auth_fixture.h"
#include "token/card/card_support.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/vault_client.h"

namespace {

using Varnock::ParseTokenId;

TEST_F(WebAuthEngineTest, PinOnlyTokenSignsInWithoutApproval) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    EXPECT_EQ(view.layouts.back().headline, L"USB token - Ann Smith");
    EXPECT_FALSE(view.layouts.back().softTokenLink) << "a link to another server than the soft tokens'";
    SubmitPin("1234");
    EXPECT_EQ(view.endCode, 1);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(engine->OnlineResult(), Varnock::kErrorNotSupported);
    EXPECT_EQ(vault.GetSessionInfo().authenticated, 1);
    EXPECT_TRUE(world->logins.Knows(kUser)) << "the first login registered the token";
}

TEST_F(WebAuthEngineTest, EmptyPinAsksNothing) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    const size_t commands = world->token->Commands();
    SubmitPin("");
    EXPECT_EQ(view.endCode, -1);
    EXPECT_EQ(view.LastPage(), 4);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_FALSE(PinTriedOnUsbToken());
    EXPECT_EQ(world->token->Commands(), commands) << "the page came back without a word to the token";
    EXPECT_EQ(vault.GetSessionInfo().authenticated, 0);
}

TEST_F(WebAuthEngineTest, WrongPinsCountDown) {
    world->PlugToken(kUser, 0x01, "Ann Smith", 3);
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    const std::wstring expected[] = {
        L"The specified PIN was incorrect. There are 2 tries remaining.",
        L"The specified PIN was incorrect. There is 1 try remaining.",
        L"The specified PIN was incorrect. The PIN is now blocked because it was "
        L"entered wrong too many times."};
    for (const std::wstring& text : expected) {
        SubmitPin("9999");
        ASSERT_FALSE(view.warnings.empty());
        EXPECT_EQ(view.warnings.back(), text);
        EXPECT_EQ(view.LastPage(), 4);
    }
    EXPECT_EQ(view.warnings.size(), 3u) << "each failure is reported once";
    EXPECT_EQ(vault.GetSessionInfo().authenticated, 0);
}

TEST_F(WebAuthEngineTest, LevelsThatNeedTheFullSoftware) {
    struct Case {
        const char* id;
        uint8_t level;
        int32_t value8F;
    } cases[] = {{"05-00-00-12-35", 0x11, 5}, {"05-00-00-12-36", 0x02, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        world->PlugToken(ParseTokenId(c.id), c.level, "Ann Smith", 3, world->DownAddress());
        Varnock::ManagementInfo info = world->Management();
        info.value8F = c.value8F;
        world->SetManagement(info);
        view = ScriptedView{};
        Begin(world->SessionLink());
        ASSERT_TRUE(WaitForPage(1));
        EXPECT_EQ(view.pinReads, 0);
        engine.reset();
    }
}

TEST_F(WebAuthEngineTest, ApprovalServerDownThenAuthenticatesAgain) {
    // Known to the server from an earlier login, before approval was required.
    world->PlugToken(kUser, 0x01, "Ann Smith", 3, world->DownAddress());
    world->Associate();
    Varnock::ManagementInfo level = world->Management();
    level.securityLevel = 0x09;
    world->SetManagement(level);
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    SubmitPin("1234");
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(
        view.warnings[0],
        L"There was an error while requesting remote approval from the server. Please check your Internet "
        L"connectivity and try again.");
    EXPECT_EQ(vault.GetSessionInfo().authenticated, 0);

    // The token now names the link's server: the next OK asks for approval again.
    Varnock::ManagementInfo info = world->Management();
    info.managementServer = world->ServerAddress();
    world->SetManagement(info);
    SubmitPin("1234");
    EXPECT_EQ(view.endCode, 1);
    EXPECT_EQ(engine->OnlineResult(), 0);
    int approvals = 0;
    for (const auto& request : world->server.Requests()) approvals += request.command == 0x5A;
    EXPECT_EQ(approvals, 1);
}

// A page may name any server in its link. Only the token's own management
// server may run queued management on the token before the PIN; the sign-in
// with another server goes on without it.
TEST_F(WebAuthEngineTest, QueuedManagementRunsOnlyFromTheTokensOwnServer) {
    // GET DATA of the stored identifier.
    const std::vector<uint8_t> getStoredId = {0x00, 0xCB, 0x3F, 0xFF, 0x05, 0x5C,
                                              0x03, 0x5F, 0xC5, 0x01, 0x00};
    Testkit::TokenLoginService namedLogins;
    Testkit::VaultServerItems namedItems;
    Testkit::VaultServerRemote namedRemote{namedItems};
    // Declared last: it stops before what serves its requests goes.
    Testkit::VaultTestServer named{Testkit::VaultTestServer::Options{}};
    namedLogins.Serve(named);
    namedItems.Install(named);
    namedRemote.Install(named);
    ASSERT_TRUE(named.Start());

    // The token's own server, its host written in another case.
    world->PlugToken(kUser, 0x01, "Ann Smith", 3, "LocalHost:" + std::to_string(world->server.Port()));
    namedRemote.QueueManagement(kUser, {getStoredId});
    world->remote.QueueManagement(kUser, {getStoredId});

    Varnock::VaultLink link = world->SessionLink();
    link.port = named.Port();
    Begin(link);
    ASSERT_TRUE(WaitForPage(4));
    auto opened57 = [](Testkit::VaultTestServer& server) {
        int n = 0;
        for (const auto& request : server.Requests()) n += request.command == 0x57;
        return n;
    };
    EXPECT_EQ(opened57(named), 0) << "the page-named server asked for the token's side";
    EXPECT_TRUE(namedRemote.ServedReplies().empty());
    EXPECT_EQ(namedRemote.QueuedJobs(), 1u);
    SubmitPin("1234");
    EXPECT_EQ(view.endCode, 1);
    EXPECT_EQ(vault.GetSessionInfo().authenticated, 1) << "the sign-in went on without it";
    EXPECT_EQ(opened57(named), 0);
    EXPECT_TRUE(namedRemote.ServedReplies().empty());
    engine.reset();
    vault.Logout();

    // The token's own server runs what it queued.
    view = ScriptedView{};
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    EXPECT_EQ(world->remote.QueuedJobs(), 0u);
    EXPECT_EQ(world->remote.ServedReplies().size(), 1u);
}

TEST_F(WebAuthEngineTest, GroupFlagsRaiseTheLevel) {
    world->PlugToken(kUser, 0x01, "Ann Smith", 3, world->DownAddress());
    Varnock::ManagementInfo info = world->Management();
    Varnock::TokenGroup group;
    group.id = ParseTokenId("00-00-00-77-01");
    group.name = "Staff";
    group.flags = 0x08;
    info.groups.push_back(group);
    world->SetManagement(info);
    Begin(world->SessionLink(), "00-00-00-77-01");
    ASSERT_TRUE(WaitForPage(4));
    SubmitPin("1234");
    ASSERT_EQ(view.warnings.size(), 1u) << "approval was asked of the management server, which is down";
    EXPECT_EQ(engine->OnlineResult(), Varnock::kErrorTimeout);
}

TEST_F(WebAuthEngineTest, ExpiredPinOpensChangeModeOnce) {
    world->policy.Write("PinMaxAge=90\n");
    world->PlugToken(kUser, 0x01, "Ann Smith");
    world->SetPinTimeStamp(static_cast<int64_t>(std::time(nullptr)) - 91 * 86400);
    view.personalize = [](Platform::SecureString&) { return Varnock::kCancelledByUser; };
    Begin(world->SessionLink());
    ASSERT_TRUE(TickUntil([&] { return view.endCode >= 0; }));
    EXPECT_EQ(view.personalizations, std::vector<bool>{true}) << "change mode, before any PIN page";
    EXPECT_EQ(view.endCode, 2);
    int pinPages = 0;
    for (const auto& layout : view.layouts) pinPages += layout.page == 4;
    EXPECT_EQ(pinPages, 1) << "only the first sizing of the window";
    EXPECT_EQ(world->EventsWithId(kEventPinExpired), 1);
    const auto events = world->Events();
    for (const auto& event : events)
        if (event.eventId == kEventPinExpired) {
            ASSERT_EQ(event.strings.size(), 2u);
            EXPECT_EQ(event.strings[0], "05-00-00-12-34");
            EXPECT_TRUE(event.strings[1].ends_with(" AM") || event.strings[1].ends_with(" PM"));
        }
}

TEST_F(WebAuthEngineTest, PinAgeWithinLimitShowsThePinPage) {
    world->policy.Write("PinMaxAge=90\n");
    world->PlugToken(kUser, 0x01, "Ann Smith");
    world->SetPinTimeStamp(static_cast<int64_t>(std::time(nullptr)) - 89 * 86400);
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    EXPECT_TRUE(view.personalizations.empty());
    EXPECT_EQ(world->EventsWithId(kEventPinExpired), 0);
}

TEST_F(WebAuthEngineTest, UnplugOnPinPageAndPlugOnNoTokenPage) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    world->Unplug();
    ASSERT_TRUE(WaitForPage(2));
    EXPECT_TRUE(view.layouts.back().usbRow);
    world->Replug();
    ASSERT_TRUE(WaitForPage(4));
    SubmitPin("1234");
    EXPECT_EQ(view.endCode, 1);
}

TEST_F(WebAuthEngineTest, CancelEndsWithTwo) {
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Begin(world->SessionLink());
    ASSERT_TRUE(WaitForPage(4));
    engine->OnCancel();
    ASSERT_TRUE(TickUntil([&] { return view.endCode >= 0; }));
    EXPECT_EQ(view.endCode, 2);
}

TEST_F(WebAuthEngineTest, LinkOfKindNoneShowsPageOneAndEndsOnItsLink) {
    Varnock::VaultLink none;
    Begin(none);
    EXPECT_EQ(view.LastPage(), 1);
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(engine->WorkerRunning());
    // No tick runs on this page: opening the download page ends the dialog.
    engine->OnLinkClick(207, L"https://www.test.invalid/download");
    EXPECT_EQ(view.opened.size(), 1u);
    EXPECT_EQ(view.endCode, 2);
}

TEST_F(WebAuthEngineTest, CancelPollAndSinkAreTheDialogsWhileItLives) {
    Varnock::CancelPoll poll;
    Varnock::MessageSink sink;
    vault.cancel_poll = &poll;
    vault.message_sink = &sink;
    {
        world->PlugToken(kUser, 0x01, "Ann Smith");
        Begin(world->SessionLink());
        EXPECT_NE(vault.cancel_poll, &poll);
        EXPECT_NE(vault.message_sink, &sink);
        ASSERT_TRUE(WaitForPage(4));
        engine->OnCancel();
        ASSERT_TRUE(TickUntil([&] { return view.endCode >= 0; }));
        engine.reset();
    }
    EXPECT_EQ(vault.cancel_poll, &poll);
    EXPECT_EQ(vault.message_sink, &sink);
}

// Soft tokens of the link's server, which is the deployment's vault server.
class SoftTokenEngineTest : public WebAuthEngineTest {
protected:
    void SetUp() override {
        WebAuthEngineTest::SetUp();
        world->server.Stop();
        soft = std::make_unique<Testkit::VaultTestServer>(Testkit::VaultTestServer::Options{});
        softLogins = std::make_unique<Testkit::LoginService>(*soft);
        ASSERT_TRUE(soft->Start());
        SetAccountSetting("vault_host", "localhost:" + std::to_string(soft->Port()));
    }
    void TearDown() override {
        WebAuthEngineTest::TearDown();
        softLogins.reset();
        soft.reset();
    }
    Varnock::VaultLink SoftLink() {
        Varnock::VaultLink link;
        link.kind = Varnock::kVaultLinkSession;
        link.host = "localhost";
        link.port = soft->Port();
        link.soft_session = 1;
        return link;
    }
    // A soft token stored here that the service reports with `status`.
    void StoreSoftToken(const std::string& status) {
        ASSERT_EQ(vault.CreateSoftToken("localhost", soft->Port(), kSoft, 0, "ann@test.invalid", "5678",
                                        "laptop", false),
                  0);
        Testkit::ServiceToken entry;
        entry.email = "ann@test.invalid";
        entry.status = status;
        service_->AddSoftToken("F100000042", entry);
    }

    // The soft token's PIN signs in with the soft token; the USB token plugged
    // in beside it sees no PIN.
    void ExpectSignInWithTheSoftTokenOnly() {
        SubmitPin("5678");
        EXPECT_EQ(view.endCode, 1) << "signed in with the soft token";
        EXPECT_EQ(vault.GetSessionInfo().session_token, kSoft);
        EXPECT_EQ(world->token->TriesLeft(Varnock::kReferencePin), 3) << "the USB token saw no PIN";
        EXPECT_FALSE(PinTriedOnUsbToken());
    }

    const Varnock::TokenId kSoft = ParseTokenId("F1-00-00-00-42");
    std::unique_ptr<Testkit::VaultTestServer> soft;
    std::unique_ptr<Testkit::LoginService> softLogins;
};

TEST_F(SoftTokenEngineTest, RecoveryRequiredOpensTheWizardBeforeThePin) {
    StoreSoftToken("Recovery Required");
    view.softWizard = [] { return WizardEnd{2, {}}; };
    Begin(SoftLink());
    ASSERT_TRUE(TickUntil([&] { return view.endCode >= 0; }));
    EXPECT_EQ(view.softWizards, std::vector<std::string>{"Recovery Required"});
    EXPECT_EQ(view.pinReads, 0);
    EXPECT_EQ(view.endCode, 2) << "the wizard was cancelled";
}

// A damaged soft-token file beside a good one: set aside and told once, by
// name, never dropped from the list without a word.
TEST_F(SoftTokenEngineTest, ADamagedSoftTokenFileIsToldOnce) {
    StoreSoftToken("Active");
    const Varnock::TokenId damaged = ParseTokenId("F1-00-00-00-43");
    std::ofstream(Varnock::SoftTokenFilePath(&damaged)) << "damaged";
    Begin(SoftLink());
    ASSERT_TRUE(WaitForPage(3));
    ASSERT_TRUE(TickUntil([&] { return !view.warnings.empty(); }));
    const std::wstring kept = Varnock::Utf8ToWide(Varnock::SoftTokenFilePath(&damaged) + ".damaged");
    EXPECT_EQ(view.warnings[0], L"The Soft-Token file F1-00-00-00-43 is damaged and cannot be used. It has been kept as " +
                                    kept + L".");
    EXPECT_TRUE(std::filesystem::exists(Varnock::SoftTokenFilePath(&damaged) + ".damaged"));
    EXPECT_EQ(engine->SoftToken().token_id, kSoft);
    EXPECT_EQ(view.warnings.size(), 1u);
}

// A soft token made by a page's link is registered with the vault server
// only: the account service does not know it. That is no reason to open the
// wizard or to delete the file; the vault server signs it in.
TEST_F(SoftTokenEngineTest, TokenNotFoundAtTheAccountServiceStillSignsIn) {
    StoreSoftToken("Token Not Found");
    Begin(SoftLink());
    ASSERT_TRUE(WaitForPage(3));
    view.pin = "5678";
    engine->OnOK();
    ASSERT_TRUE(TickUntil([&] { return view.endCode >= 0; }));
    EXPECT_EQ(view.endCode, 1);
    EXPECT_TRUE(view.softWizards.empty());
    EXPECT_EQ(vault.GetSessionInfo().session_token, kSoft);
    Varnock::SoftTokenAssociation record;
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kSoft, record), 0);
}

// The vault server itself no longer knows the soft token: its file goes, and
// the sign-in forgets it.
TEST_F(SoftTokenEngineTest, TokenUnknownToTheVaultServerIsForgotten) {
    StoreSoftToken("Token Not Found");
    softLogins->ForgetSoftToken(kSoft);
    Begin(SoftLink());
    ASSERT_TRUE(WaitForPage(3));
    view.pin = "5678";
    engine->OnOK();
    ASSERT_TRUE(TickUntil([&] { return !view.warnings.empty(); }));
    Varnock::SoftTokenAssociation record;
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kSoft, record), Varnock::kErrorFileNotFound);
    EXPECT_TRUE(Varnock::IsNullTokenId(engine->SoftToken().token_id) || engine->LastAuthenticated() != kSoft);
}

// A USB token is plugged in and the user picks a soft token instead: it
// stays picked through the detection passes that follow, and its PIN goes
// to the soft token only. The USB token keeps every try.
TEST_F(SoftTokenEngineTest, ASoftTokenChosenBesideAUsbTokenStaysChosen) {
    StoreSoftToken("Active");
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Varnock::VaultLink link = SoftLink();
    link.soft_session = 0;
    struct Case {
        const char* name;
        std::function<void()> choose;  // from page 4 to the soft token's page
    } const cases[] = {
        {"Change User",
         [&] {
             engine->OnFooterLink();  // "Sign In with a Soft-Token"
             ASSERT_TRUE(WaitForPage(3));
             view.chooser = [&](const Varnock::SoftTokenListEntry& current) {
                 return ChooserEnd{1, current, {}};
             };
             engine->OnChangeUser();
         }},
        {"a wizard that ends with Change User",
         [&] {
             engine->OnFooterLink();
             ASSERT_TRUE(WaitForPage(3));
             view.softWizard = [] { return WizardEnd{3, {}}; };
             view.chooser = [&](const Varnock::SoftTokenListEntry& current) {
                 return ChooserEnd{1, current, {}};
             };
             engine->OnLinkClick(209, L"");  // "Forgot your PIN?", then "Change User" in the wizard
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = ScriptedView{};
        vault.Disconnect();
        Begin(link);
        ASSERT_TRUE(WaitForPage(4));
        ASSERT_TRUE(view.layouts.back().softTokenLink);
        c.choose();
        ASSERT_TRUE(TickUntil([&] { return view.choosers == 1; }));
        ASSERT_EQ(view.LastPage(), 3);
        // Detection runs at every tick; the page stays the soft token's.
        const size_t shown = view.layouts.size();
        int passes = 0;
        ASSERT_TRUE(TickUntil([&] { return ++passes > 30; }));
        for (size_t i = shown; i < view.layouts.size(); ++i) EXPECT_NE(view.layouts[i].page, 4);
        EXPECT_EQ(engine->Page(), 3);

        ExpectSignInWithTheSoftTokenOnly();
        engine.reset();
    }
}

// A wrong PIN for a soft token chosen beside a USB token keeps it chosen,
// whether the account service knows it or not (a soft token made by a page's
// link is known to the vault server alone): the next PIN goes to it too.
TEST_F(SoftTokenEngineTest, AWrongSoftTokenPinKeepsTheSoftTokenChosen) {
    StoreSoftToken("Active");
    world->PlugToken(kUser, 0x01, "Ann Smith");
    Varnock::VaultLink link = SoftLink();
    link.soft_session = 0;
    for (const char* status : {"Active", "Token Not Found"}) {
        SCOPED_TRACE(status);
        view = ScriptedView{};
        vault.Disconnect();
        Testkit::ServiceToken entry;
        entry.email = "ann@test.invalid";
        entry.status = status;
        service_->AddSoftToken("F100000042", entry);
        Begin(link);
        ASSERT_TRUE(WaitForPage(4));
        engine->OnFooterLink();  // "Sign In with a Soft-Token"
        ASSERT_TRUE(WaitForPage(3));

        SubmitPin("0000");
        ASSERT_FALSE(view.warnings.empty()) << "the wrong PIN is told";
        int passes = 0;
        ASSERT_TRUE(TickUntil([&] { return ++passes > 30; }));
        EXPECT_EQ(engine->Page(), 3) << "the page stays the soft token's";
        EXPECT_EQ(engine->SoftToken().token_id, kSoft);

        ExpectSignInWithTheSoftTokenOnly();
        engine.reset();
    }
}

// A PIN typed while the page named one token never goes to another that
// detection put in its place before the sign-in started.
TEST_F(SoftTokenEngineTest, APinGoesOnlyToTheTokenThePageNamedAtOk) {
    StoreSoftToken("Active");
    Varnock::VaultLink link = SoftLink();
    link.soft_session = 0;
    Begin(link);
    ASSERT_TRUE(WaitForPage(3)) << "no USB token: the soft token's page";
    // A USB token is plugged in; the detection pass that finds it has ended
    // but its tick has not come yet when the user presses OK on page 3.
    world->PlugToken(kUser, 0x01, "Ann Smith");
    for (int i = 0; i < 4000; ++i) {
        if (!engine->WorkerActive()) {
            if (engine->TokenInformation().valid) break;
            engine->OnTimer();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(engine->TokenInformation().valid);
    view.pin = "5678";  // the soft token's PIN
    engine->OnOK();
    ASSERT_TRUE(TickUntil([&] { return view.LastPage() == 4 && engine->WorkerState() == 0; }))
        << "the newly plugged token takes over the page";
    EXPECT_EQ(view.endCode, -1);
    EXPECT_EQ(world->token->TriesLeft(Varnock::kReferencePin), 3);
    EXPECT_FALSE(PinTriedOnUsbToken());
}

// "Change User" and "Forgot your PIN?" while the soft token's status query
// hangs: the click returns at once, the query is cut short, and the action
// runs from the tick that sees the worker end, while the service still
// holds the request.
TEST_F(SoftTokenEngineTest, ActionsDuringAHangingStatusQueryNeverWaitOnTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> acted;
    } const cases[] = {
        {"Change User", [&] { engine->OnChangeUser(); }, [&] { return view.choosers == 1; }},
        {"Forgot your PIN?", [&] { engine->OnLinkClick(209, L""); },
         [&] { return view.softWizards.size() == 1; }},
    };
    StoreSoftToken("Active");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = ScriptedView{};
        view.chooser = [](const Varnock::SoftTokenListEntry& current) { return ChooserEnd{2, current, {}}; };
        view.softWizard = [] { return WizardEnd{3, {}}; };
        service_->ClearRequests();
        Testkit::HttpReply hold;
        hold.fault = Testkit::HttpReply::Fault::kHold;
        service_->OverrideNext("query-soft-token.php", hold);
        Begin(SoftLink());
        // Page 3 shows while its status query is under way, held by the service.
        for (int i = 0; i < 4000 && service_->RequestsOf("query-soft-token.php").empty(); ++i) {
            if (!engine->WorkerActive()) engine->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(view.LastPage(), 3);
        ASSERT_TRUE(engine->WorkerActive());

        // A watchdog lets the request go after a long bound, so that a click
        // that waited fails the test instead of hanging it.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool releasedByWatchdog = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
                releasedByWatchdog = true;
                service_->Server().ReleaseHeld();
            }
        });
        c.act();
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_FALSE(releasedByWatchdog) << "the click waited for the worker";
        }
        EXPECT_EQ(view.LastPage(), 0) << "busy while the worker gives up";
        EXPECT_FALSE(c.acted());
        ASSERT_TRUE(TickUntil(c.acted));
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_FALSE(releasedByWatchdog) << "the query was cut short, not answered";
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        EXPECT_EQ(view.endCode, -1);
        service_->Server().ReleaseHeld();
        engine.reset();
    }
}

}  // namespace
