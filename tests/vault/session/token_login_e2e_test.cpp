// A USB token's login end to end: the token handle over a simulated token,
// the vault client, and the test server in the simulator's key model.
#include <memory>
#include <string>

#include "tests/vault/client_fixture.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_login_service.h"
#include "testkit/token_sim.h"
#include "token/master/management_info.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"

namespace Varnock {
namespace {

using Testkit::VaultTestServer;

const TokenId kUser = ParseTokenId("12-00-00-00-07");

class TokenLoginEndToEnd : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // Registration data carries a blob of the deployment's key 00-00-00-00-08.
        simulated_.SetNamedKey(ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
        Testkit::PersonalizeSimToken(simulated_, "Ann");
        // Issued: management information and both group lists.
        simulated_.SetDataObject(0x5FC506, EncodeManagementInfo(ManagementInfo{}));
        simulated_.SetDataObject(kTagFirstGroupList, EncodeGroupList(GroupList{}));
        simulated_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
        service_.AddReader("Reader 0", &simulated_);
        ASSERT_EQ(handle_.SelectById(kUser), 0);
        ASSERT_TRUE(server_.Start());
        ASSERT_EQ(client_.Connect("localhost", server_.Port(), 5000), 0);
    }
    std::vector<uint8_t> Commands(VaultTestServer& server) {
        std::vector<uint8_t> out;
        for (const auto& request : server.Requests()) out.push_back(request.command);
        return out;
    }

    Testkit::TokenSimulator simulated_{kUser};
    Testkit::SimPcsc service_;
    Token handle_;
    TokenHandleLogin peer_{handle_};
    VaultTestServer server_{Own()};
    Testkit::TokenLoginService logins_{server_};
    VaultClient client_;
};

TEST_F(TokenLoginEndToEnd, NewAssociationApprovalReconnectAndLogin) {
    ASSERT_EQ(handle_.VerifyPin("1234"), 0);
    ASSERT_EQ(client_.LoginWithToken(peer_, nullptr, ""), 0);
    EXPECT_TRUE(logins_.Knows(kUser)) << "the unknown token registered its association";
    EXPECT_EQ(Commands(server_), (std::vector<uint8_t>{0x40, 0x41, 0x41, 0x43, 0x41, 0x42}));
    EXPECT_EQ(client_.GetSessionInfo().authenticated, 1);
    {
        // Both ends re-keyed alike: the session still speaks.
        StateLockGuard lock(client_.SessionLock());
        EXPECT_EQ(client_.HelloWithRedirect(kUser), 0);
    }

    ASSERT_EQ(client_.AuthorizeTokenWithServer(peer_), 0);
    EXPECT_EQ(Commands(server_).back(), 0x5A);

    VaultTestServer second(Own());
    ASSERT_TRUE(second.Start());
    logins_.Serve(second);
    StateLockGuard lock(client_.SessionLock());
    ASSERT_EQ(client_.ReconnectAndLogin(peer_, "localhost:" + std::to_string(second.Port())), 0);
    EXPECT_EQ(Commands(second), (std::vector<uint8_t>{0x40, 0x41, 0x42})) << "known there: no registration";
    EXPECT_EQ(client_.GetSessionInfo().authenticated, 1);
    EXPECT_EQ(client_.HelloWithRedirect(kUser), 0);
}

TEST_F(TokenLoginEndToEnd, RefusedLogins) {
    // Without the PIN the token lacks the rights: the server is not asked.
    EXPECT_EQ(client_.LoginWithToken(peer_, nullptr, ""), kErrorAccessDenied);
    EXPECT_FALSE(logins_.Knows(kUser));
    for (const auto& request : server_.Requests()) EXPECT_NE(request.command, 0x41);
    EXPECT_EQ(client_.GetSessionInfo().authenticated, 0);

    // A wrong approval answer is refused by the token.
    ASSERT_EQ(handle_.VerifyPin("1234"), 0);
    ASSERT_EQ(client_.LoginWithToken(peer_, nullptr, ""), 0);
    logins_.RefuseApprovals(true);
    EXPECT_EQ(client_.AuthorizeTokenWithServer(peer_), kErrorInvalidParameter);
}

}  // namespace
}  // namespace Varnock
