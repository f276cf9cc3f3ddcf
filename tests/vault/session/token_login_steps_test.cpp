// The logins that vault operations start inside their session lock, end to
// end: the token handle over a simulated token, the vault client and the test
// server in the simulator's key model. A group login, a reconnect to the
// server a vault lives on, and the registration of a group the server does
// not know; after each the session must still speak, so both ends use the
// same keys.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/vault/client_fixture.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_login_service.h"
#include "testkit/token_sim.h"
#include "testkit/vault_server_items.h"
#include "token/master/management_info.h"
#include "token/card/tlv.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

using Testkit::VaultServerItems;
using Testkit::VaultTestServer;

const TokenId kUser = ParseTokenId("12-00-00-00-07");
// Groups of the token: the server knows the first, not the second.
const TokenId kTeachers = ParseTokenId("81-00-00-01-01");
const TokenId kParents = ParseTokenId("81-00-00-01-02");
const uint64_t kVault = (uint64_t{1} << 40) + 0x2A;  // "1000000002A"

using Requests = std::vector<VaultTestServer::Request>;

std::vector<uint8_t> Commands(const Requests& requests) {
    std::vector<uint8_t> out;
    for (const auto& request : requests) out.push_back(request.command);
    return out;
}

std::vector<uint8_t> Commands(VaultTestServer& server) {
    return Commands(server.Requests());
}

// The identifier (04) of every challenge request (41).
std::vector<TokenId> Challenged(const Requests& requests) {
    std::vector<TokenId> out;
    for (const auto& request : requests) {
        TlvReader reader(request.content, false);
        if (request.command != 0x41 || !reader.Find(0x04) || reader.ValueLength() != 5) continue;
        TokenId id;
        std::copy(reader.Value(), reader.Value() + 5, id.bytes.begin());
        out.push_back(id);
    }
    return out;
}

// The requests the server received from the `first`-th on.
Requests Since(VaultTestServer& server, size_t first) {
    Requests requests = server.Requests();
    requests.erase(requests.begin(), requests.begin() + static_cast<long>(std::min(first, requests.size())));
    return requests;
}

// A test server with items, whose logins the shared login service serves.
struct ServedVault {
    ServedVault(Testkit::TokenLoginService& logins, const VaultTestServer::Options& options)
        : server(options) {
        items.Install(server);
        items.UseLogins(&logins);
        logins.Serve(server);
    }
    VaultTestServer server;
    VaultServerItems items;
};

// Over the own channel and over TLS (whose logins add a counter-mode layer).
class TokenLoginSteps : public ClientTest, public ::testing::WithParamInterface<bool> {
protected:
    static bool OverTls() { return GetParam(); }
    static VaultTestServer::Options Transport() { return OverTls() ? Tls() : Own(); }

    void SetUp() override {
        ClientTest::SetUp();
        // Registration data carries a blob of the deployment's key 00-00-00-00-08.
        simulated_.SetNamedKey(ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
        Testkit::PersonalizeSimToken(simulated_, "Ann");
        simulated_.SetDataObject(0x5FC506, EncodeManagementInfo(ManagementInfo{}));
        // A member of two groups: their names on the token, their keys in it.
        GroupList groups;
        groups.groups = {TokenGroup{kTeachers, "Teachers", 1}, TokenGroup{kParents, "Parents", 1}};
        simulated_.SetDataObject(kTagFirstGroupList, EncodeGroupList(groups));
        simulated_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
        simulated_.SetNamedKey(kTeachers, std::vector<uint8_t>(32, 0x11));
        simulated_.SetNamedKey(kParents, std::vector<uint8_t>(32, 0x22));
        service_.AddReader("Reader 0", &simulated_);
        ASSERT_EQ(handle_.SelectById(kUser), 0);
        ASSERT_EQ(handle_.VerifyPin("1234"), 0);

        logins_.Associate(kUser, std::vector<uint8_t>(32, 0x07));
        logins_.Associate(kTeachers, std::vector<uint8_t>(32, 0x11));
        VaultServerItems::Vault vault;
        vault.name = "Reports";
        home_.items.AddVault(kVault, vault);
        ASSERT_TRUE(home_.server.Start());
        ASSERT_EQ(client_.Connect("localhost", home_.server.Port(), 5000), 0);
    }

    TokenLoginPeer& Peer() { return *access_.LoginPeer(); }
    // A registration (43) on the own channel follows a key agreement (41 with 06).
    static std::vector<uint8_t> WithAgreements(const std::vector<uint8_t>& commands) {
        std::vector<uint8_t> out;
        for (uint8_t command : commands) {
            if (command == 0x43 && !OverTls()) out.push_back(0x41);
            out.push_back(command);
        }
        return out;
    }

    Testkit::TokenSimulator simulated_{kUser};
    Testkit::SimPcsc service_;
    Token handle_;
    TokenVaultAccess access_{handle_};
    Testkit::TokenLoginService logins_;
    ServedVault home_{logins_, Transport()};
    VaultClient client_;
};

TEST_P(TokenLoginSteps, ListingAViewLogsInAsItsIdentifierFirst) {
    // Not yet logged in: the token's own login (re-keying) comes first; a
    // group's login follows and keeps those keys, after registering a group
    // the server does not know. The server lists a view only to a connection
    // logged in as its identifier.
    struct Case {
        const char* name;
        TokenId listed;
        std::vector<uint8_t> commands;
        std::vector<TokenId> challenged;
    } const cases[] = {
        {"a group's view", kTeachers, {0x41, 0x42, 0x41, 0x42, 0x44}, {kUser, kTeachers}},
        {"a group the server does not know yet",
         kParents,
         {0x41, 0x42, 0x41, 0x43, 0x41, 0x42, 0x44},
         {kUser, kParents, kParents}},
        {"the token's own view by its id text", kUser, {0x41, 0x42, 0x44}, {kUser}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(client_.Connect("localhost", home_.server.Port(), 5000), 0);
        const size_t before = home_.server.Requests().size();
        std::vector<VaultItem> items;
        ASSERT_EQ(client_.ListItems(access_, items, FormatTokenId(c.listed), 0, nullptr), 0);
        const Requests requests = Since(home_.server, before);
        EXPECT_EQ(Commands(requests), WithAgreements(c.commands));
        EXPECT_EQ(Challenged(requests), c.challenged);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, "Reports");
        ASSERT_FALSE(requests.empty());
        EXPECT_TRUE(logins_.LoggedIn(requests.back().connection, c.listed));
        EXPECT_EQ(client_.GetSessionInfo().authenticated, 1);

        // Listing again: no second login, and the session still speaks.
        ASSERT_EQ(client_.ListItems(access_, items, FormatTokenId(c.listed), 0, nullptr), 0);
        EXPECT_EQ(Commands(Since(home_.server, before + requests.size())), std::vector<uint8_t>{0x44});
        EXPECT_EQ(items.size(), 1u);
    }
}

TEST_P(TokenLoginSteps, OpeningAVaultOfAnotherServerReconnectsThenLogsInAsItsGroup) {
    ServedVault away(logins_, Transport());
    ASSERT_TRUE(away.server.Start());
    VaultServerItems::Vault there;
    there.name = "Reports";
    there.key_mode = 0;  // no key yet: the token creates it there
    away.items.AddVault(kVault, there);
    // Here the vault names its server and lists the group among its members.
    const std::string address = "localhost:" + std::to_string(away.server.Port());
    VaultServerItems::Vault here;
    here.name = "Reports";
    here.server_address = address;
    here.members.assign(kTeachers.bytes.begin(), kTeachers.bytes.end());
    here.members.push_back(2);
    home_.items.AddVault(kVault, here);

    ASSERT_EQ(client_.LoginWithToken(Peer(), nullptr, ""), 0);
    ASSERT_EQ(client_.OpenVault(access_, FormatVaultId(kVault)), 0);
    EXPECT_EQ(Commands(home_.server), (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x47}));
    // There: hello and the token's login, the group login, the key mode, and
    // the vault's first key made by the token, stored and read back.
    EXPECT_EQ(Commands(away.server),
              (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x41, 0x42, 0x47, 0x45, 0x46, 0x45}));
    EXPECT_EQ(Challenged(away.server.Requests()), (std::vector<TokenId>{kUser, kTeachers}));
    EXPECT_FALSE(away.items.GetVault(kVault).record.empty());

    const VaultClientStatus status = client_.GetSessionInfo();
    EXPECT_EQ(status.open_vault_id, FormatVaultId(kVault));
    EXPECT_EQ(status.redirect_address, address);
    EXPECT_EQ(status.authenticated, 1);
    StateLockGuard lock(client_.SessionLock());
    std::string name;
    ASSERT_EQ(client_.GetVaultInfo(&name, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(name, "Reports");
}

TEST_P(TokenLoginSteps, SavingAGroupTheServerDoesNotKnowRegistersItAndSavesAgain) {
    ASSERT_EQ(client_.LoginWithToken(Peer(), nullptr, ""), 0);
    VaultItem group;
    group.item_type = kItemTokenGroup;
    group.id_text = FormatTokenId(kParents);
    group.name = "Parents";
    ASSERT_EQ(client_.SaveItem(access_, group, nullptr, nullptr), 0);

    // 4A answers 2; the group's registration follows, then the same 4A once more.
    const std::vector<uint8_t> expected = WithAgreements({0x40, 0x41, 0x42, 0x4A, 0x43, 0x4A});
    EXPECT_EQ(Commands(home_.server), expected);
    EXPECT_TRUE(logins_.Knows(kParents));
    const std::vector<VaultTestServer::Request> requests = home_.server.Requests();
    ASSERT_EQ(requests.size(), expected.size());
    TlvReader registration(requests[requests.size() - 2].content, false);
    ASSERT_TRUE(registration.Find(0x06));
    EXPECT_EQ(registration.GetString(), "Parents");
    EXPECT_FALSE(registration.Find(0x09)) << "a group's registration lists no groups";
    const std::vector<VaultServerItems::Save> saves = home_.items.Saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].id, std::vector<uint8_t>(kParents.bytes.begin(), kParents.bytes.end()));

    // Both ends use the same keys still (the agreed ones on the own channel).
    StateLockGuard lock(client_.SessionLock());
    EXPECT_EQ(client_.HelloWithRedirect(kUser), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, TokenLoginSteps, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Own";
                         });

}  // namespace
}  // namespace Varnock
