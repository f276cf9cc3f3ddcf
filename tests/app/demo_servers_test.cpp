// The demo's servers work together as the program meets them: soft-token and
// USB-token logins on the one vault server, and the account service taking
// the request key that the program sends.
#include "testkit/demo/demo_servers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "account/service/account_queries.h"
#include "account/service/form_settings.h"
#include "client/master/duplicate_rules.h"
#include "client/master/modify_rules.h"
#include "platform/settings.h"
#include "testkit/demo/demo_token.h"
#include "testkit/demo/school_master.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "token/handle/token_handle.h"
#include "vault/net/proxy_discovery.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"
#include "vault/session/token_vault_access.h"
#include "vault/vault_client.h"

namespace {

// Starts one set of demo servers for each fixture test and signs in to them through the client
// library with soft tokens and simulated cards. SetUp redirects process-wide state (the proxy
// lookup, the data folder) and reads the server's port, which the login helpers and tests then
// use; TearDown stops the servers before it undoes the redirections and deletes the folder. The
// two DemoTokens tests at the end need no server: they run the Master's operations directly
// between simulated cards, and so load the test deployment themselves.
class DemoServersTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        // An empty ProxyInfo for every host keeps the connections to localhost independent of the
        // proxy settings of the machine that runs the test.
        previousLookup_ =
            Varnock::SetProxyLookup([](const std::string&, int) { return Varnock::ProxyInfo{}; });
        char folder[] = "/tmp/tolvane-demo-servers-XXXXXX";
        // mkdtemp writes the unique name over the six X's, so the template has to be a writable
        // array and dir_ can be taken only afterwards.
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);  // the soft tokens made here
        ASSERT_EQ(servers_.Start(dir_ + "/ca.pem", std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages", nullptr),
                  "");
        // The port is what follows the last colon: "localhost:8443" would give 8443. stoi throws
        // if no number stands there.
        port_ = std::stoi(servers_.Hosts().management.substr(servers_.Hosts().management.rfind(':') + 1));
    }
    void TearDown() override {
        servers_.Stop();
        // The account test changes these two form settings, and they outlive the fixture object,
        // so they are reset for whichever test runs next in the process.
        SetFormHashMarker("");
        SetFormPathPrefix(kDefaultFormPathPrefix);
        Varnock::SetProxyLookup(previousLookup_);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir_);
    }

    // Returns the first code that is not 0, from connecting or from the login. Each call has a
    // client of its own, so no session carries over from one login to the next.
    int SoftLogin(const Varnock::TokenId& id, const std::string& pin) {
        Varnock::VaultClient client;
        const int rc = client.Connect("localhost", port_, 10000);
        return rc != 0 ? rc : client.LoginWithSoftToken(id, pin, "");
    }
    // The card must already be in a reader, since SelectById looks for it by its id, and must have
    // been issued with the PIN 1234. A refused PIN returns before any connection is made.
    int UsbLogin(const Testkit::TokenSimulator& card) {
        Varnock::Token handle;
        if (int rc = handle.SelectById(card.AppletId()); rc != 0) return rc;
        if (int rc = handle.VerifyPin("1234"); rc != 0) return rc;
        Varnock::VaultClient client;
        if (int rc = client.Connect("localhost", port_, 10000); rc != 0) return rc;
        Varnock::TokenHandleLogin peer(handle);
        return client.LoginWithToken(peer, nullptr, "020123456789");
    }

    Demo::DemoServers servers_;
    std::string dir_;
    int port_ = 0;

private:
    Varnock::ProxyLookup previousLookup_ = nullptr;
};

TEST_F(DemoServersTest, SoftAndUsbTokensSignInAtTheOneVaultServer) {
    Testkit::SimPcsc pcsc;
    Testkit::TokenSimulator card(Varnock::ParseTokenId("05-00-00-12-34"));
    Testkit::IssueSimUserToken(card, "Ann Teacher", "1234", Varnock::kLevelPin);
    pcsc.AddReader("Token 1", &card);
    const Varnock::TokenId soft = Varnock::ParseTokenId("F1-00-00-10-00");

    Varnock::VaultClient creator;
    // The soft token is made through the same server that it signs in to later, and with the PIN
    // 246810 that the logins below repeat.
    ASSERT_EQ(creator.CreateSoftToken("localhost", port_, soft, 5, "pat@demo.test", "246810", "", false), 0);
    // Each kind in turn, so that a login never meets the other kind's state.
    EXPECT_EQ(UsbLogin(card), 0);
    EXPECT_EQ(SoftLogin(soft, "246810"), 0);
    EXPECT_EQ(UsbLogin(card), 0);
    // One wrong PIN has to be refused without spoiling the right one that follows.
    EXPECT_NE(SoftLogin(soft, "000000"), 0);
    EXPECT_EQ(SoftLogin(soft, "246810"), 0);
}

TEST_F(DemoServersTest, AccountServiceTakesTheProgramsKeyAndKnowsTheDemoTokenAndItsMaster) {
    // Get is copied into a local object, so Set changes nothing for the program until Replace
    // installs the copy. The service's address is known only now, after SetUp has started the
    // servers.
    Platform::DeploymentSettings settings = Platform::DeploymentSettings::Get();
    settings.Set("account", "service_host", servers_.Hosts().account);
    Platform::DeploymentSettings::Replace(settings);
    std::string programKey;
    ASSERT_EQ(settings.GetString("app", "hash_marker", programKey), Platform::kSettingOk);
    SetFormPathPrefix("/apps/tolvane/");
    // The demo token and its Master both sign in without an enrolment.
    for (const char* id : {Demo::kDemoTokenId, Demo::kDemoMasterId}) {
        SCOPED_TRACE(id);
        const Varnock::TokenId token = Varnock::ParseTokenId(id);
        // Set again on each pass, because the end of the previous pass leaves the marker empty.
        SetFormHashMarker(programKey);  // as the main window does at start
        FormMap reply = QueryUsbTokenStatus(token);
        EXPECT_EQ(reply["Status"], "Active");
        // Counting tells a missing entry from an empty one, which comparing its text would not.
        EXPECT_EQ(reply.count("Error"), 0u);

        SetFormHashMarker("");  // the account library's own key: not the program's service
        reply = QueryUsbTokenStatus(token);
        // Same token and same service, with only the key changed: this shows that the "Active"
        // above depended on the key.
        EXPECT_NE(reply["Status"], "Active");
    }
}

// The school's Master, on its other computer, applies the class policy that
// a new token asks for while it serves requests: the token is registered to
// the Master, in the class's group, and the vault server's management
// history shows the policy the Master saved.
TEST_F(DemoServersTest, TheSchoolsMasterAppliesTheClassPolicyAndTheHistoryShowsIt) {
    Testkit::TokenSimulator master(Varnock::ParseTokenId(Demo::kDemoMasterId));
    Demo::IssueDemoMaster(master, servers_.Hosts().management);
    Testkit::TokenSimulator cleared(Varnock::ParseTokenId(Demo::kDemoClearedTokenId));
    Demo::ClearSim(cleared);
    Testkit::SimPcsc pcsc;
    // Only the cleared token goes into a reader. The Master is handed straight to SchoolMaster, so
    // the asking side cannot find it among its own tokens.
    pcsc.AddReader("Demo token", &cleared);
    Demo::SchoolMaster school(master, Demo::kDemoMasterPin, servers_.Hosts().management);
    ASSERT_EQ(school.Start(Demo::kDemoClassPolicyName), "");
    EXPECT_EQ(school.PolicyId(), "03-00-00-00-00-01") << "the teacher page's link names it";

    // The token asks, as the program's request does for a token nobody personalized yet.
    Varnock::Token token;
    ASSERT_EQ(token.SelectById(cleared.AppletId()), 0);
    Varnock::VaultClient client;
    ASSERT_EQ(client.Connect("localhost", port_, 10000), 0);
    Varnock::TokenVaultAccess access(token);
    std::string text;
    // Starts at a value other than the expected 0, so that the check below passes only if a
    // request has written it.
    uint8_t status = 0xFF;
    // Each call overwrites text and status, so the checks after the loop see the last answer.
    const auto ask = [&] {
        return client.RequestManagementPolicy(access, school.PolicyId(), text, status, "");
    };
    EXPECT_EQ(ask(), Varnock::kErrorNoMoreFiles) << "nobody serves requests yet";
    ASSERT_EQ(school.ServeRequests(std::chrono::seconds(60)), "");
    int rc = ask();
    // Only "no more files" is worth another try, as the Master may not have answered yet. With the
    // call above that makes at most 31 requests; any other code ends the loop at once, and the
    // ASSERT prints the text that came with it.
    for (int tries = 0; rc == Varnock::kErrorNoMoreFiles && tries < 30; ++tries) rc = ask();
    ASSERT_EQ(rc, 0) << text;
    EXPECT_EQ(text, "The 'Class policy' management policy has been successfully applied to this token.");
    EXPECT_EQ(status, 0);
    const Varnock::TokenInfo info = token.GetInfo(Varnock::kInfoGroups);
    EXPECT_TRUE(info.registered);
    EXPECT_EQ(school.WaitServed(1, std::chrono::seconds(10)), 1);

    std::vector<Varnock::ManagementLogEntry> log;
    {
        // The listing runs under the client's session lock, and the inner block releases it before
        // the entries are checked.
        Varnock::StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(client.ListManagementLog(log), 0);
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].name, Demo::kDemoClassPolicyName);
    // The entry carries the id of the Master that saved the policy, not that of the token that
    // asked for it.
    EXPECT_EQ(log[0].token, master.AppletId());
}

// The demo's tokens as the Master's Duplicate meets them, all in at once:
// the pupil token registered to the Master is the source, the cleared token
// the target, which then holds the pupil token's registration.
TEST(DemoTokens, TheMasterDuplicatesThePupilTokenOntoTheClearedToken) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    Testkit::TokenSimulator master(Varnock::ParseTokenId(Demo::kDemoMasterId));
    Testkit::TokenSimulator pupil(Varnock::ParseTokenId(Demo::kDemoPupilTokenId));
    Testkit::TokenSimulator cleared(Varnock::ParseTokenId(Demo::kDemoClearedTokenId));
    Demo::IssueDemoMaster(master, "localhost:1");
    // The Master has to be issued first, because the pupil token is registered to it here.
    ASSERT_EQ(Demo::IssueDemoPupil(pupil, master), "");
    Demo::ClearSim(cleared);
    Testkit::SimPcsc pcsc;
    pcsc.AddReader("Master", &master);
    pcsc.AddReader("Cleared", &cleared);
    pcsc.AddReader("Pupil", &pupil);
    Varnock::Token masterHandle;
    Varnock::Token source;
    Varnock::Token target;
    ASSERT_EQ(masterHandle.SelectById(master.AppletId()), 0);
    // Only the Master's PIN is verified; the source and target handles are used without one.
    ASSERT_EQ(masterHandle.VerifyPin(Demo::kDemoMasterPin), 0);
    ASSERT_EQ(source.SelectById(pupil.AppletId()), 0);
    ASSERT_EQ(target.SelectById(cleared.AppletId()), 0);
    EXPECT_EQ(masterHandle.GetRegistrationStatus(source), 0) << "the source is the Master's";
    EXPECT_FALSE(target.GetInfo(Varnock::kInfoDescription).personalized);

    Varnock::TokenInfo info = source.GetInfo(Varnock::kInfoDescription | Varnock::kInfoManagement |
                                             Varnock::kInfoKeyBlobs | Varnock::kInfoGroups | Varnock::kInfoServer);
    // The source handle is not passed to ApplyOperation: what the target receives comes from the
    // request filled from info, so the registration has to be in info by now.
    ASSERT_FALSE(info.registrationBlobs.empty());
    Varnock::TokenOperationRequest request;
    Varnock::FillDuplicateRequest(request, info, Varnock::DuplicateChoices{});
    ASSERT_EQ(masterHandle.ApplyOperation(request, target), 0);
    EXPECT_EQ(masterHandle.GetRegistrationStatus(target), 0) << "the duplicate is the Master's too";
}

// The demo's Modify on the pupil token, as the Master's Modify window fills
// its request from what it shows (the pupil's groups ticked, its level
// kept), with each personalization choice, twice over: each ends as asked.
TEST(DemoTokens, TheMasterModifiesThePupilToken) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    Testkit::TokenSimulator master(Varnock::ParseTokenId(Demo::kDemoMasterId));
    Testkit::TokenSimulator pupil(Varnock::ParseTokenId(Demo::kDemoPupilTokenId));
    Demo::IssueDemoMaster(master, "localhost:1");
    ASSERT_EQ(Demo::IssueDemoPupil(pupil, master), "");
    Testkit::SimPcsc pcsc;
    pcsc.AddReader("Master", &master);
    pcsc.AddReader("Pupil", &pupil);
    struct Row {
        const char* name;
        int personalization;
        const char* description;
        const char* pin;
    };
    const Row rows[] = {
        {"personalization kept", Varnock::kKeepPersonalization, "", ""},
        {"description unchanged", Varnock::kSetPersonalization, Demo::kDemoPupilTokenDescription, "2468"},
        {"description changed", Varnock::kSetPersonalization, "Pupil of class 3", "1357"},
    };
    // What the card should hold after each row, carried over rows and rounds. The first "kept" row
    // expects the values the pupil was issued with; the last row of round 0 leaves "Pupil of class
    // 3" and 1357, so the "kept" row of round 1 must find exactly those.
    std::string pin = Demo::kDemoTokenPin;
    std::string description = Demo::kDemoPupilTokenDescription;
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // New handles on each pass, so every row selects the cards and verifies the Master's
            // PIN afresh.
            Varnock::Token masterHandle;
            Varnock::Token target;
            ASSERT_EQ(masterHandle.SelectById(master.AppletId()), 0);
            ASSERT_EQ(masterHandle.VerifyPin(Demo::kDemoMasterPin), 0);
            ASSERT_EQ(target.SelectById(pupil.AppletId()), 0);
            ASSERT_EQ(masterHandle.GetRegistrationStatus(target), 0);
            const Varnock::TokenInfo info =
                target.GetInfo(Varnock::kInfoDescription | Varnock::kInfoManagement | Varnock::kInfoGroups);
            ASSERT_TRUE(info.valid);
            Varnock::ModifyChoices choices;
            choices.registered = true;
            choices.personalization = row.personalization;
            // Equal levels ask for no change of level.
            choices.level = choices.currentLevel = info.securityLevel;
            choices.groups = info.namedGroups;
            // The token's list can include the everyone group, which is not one of the pupil's own
            // groups to tick.
            std::erase_if(choices.groups,
                          [](const Varnock::TokenGroup& g) { return g.id == Varnock::kEveryoneGroupId; });
            Varnock::TokenOperationRequest request;
            Varnock::FillModifyRequest(request, choices);
            // Description and PIN go straight into the request after it is filled, since the
            // choices hold neither. For a "kept" row they stay unset, and the expected values stay
            // as they were.
            if (row.personalization == Varnock::kSetPersonalization) {
                request.description = row.description;
                request.pin = row.pin;
                description = row.description;
                pin = row.pin;
            }
            ASSERT_EQ(masterHandle.ApplyOperation(request, target), 0);

            // A separate handle reads the card back, so the checks do not depend on anything the
            // target handle held from before the operation.
            Varnock::Token reader;
            ASSERT_EQ(reader.SelectById(pupil.AppletId()), 0);
            EXPECT_EQ(reader.GetInfo(Varnock::kInfoDescription).description, description);
            EXPECT_EQ(reader.VerifyPin(pin), 0);
            EXPECT_EQ(masterHandle.GetRegistrationStatus(reader), 0) << "still the Master's";
        }
    }
}

}  // namespace
