// Management policies under test: the token client fixture's server and
// services with a Master in use (groups with their keys), which the token
// client holds unlocked and signed in, and the policies it keeps there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_fixture.h"
#include "master_fixture.h"
#include "token/master/operation_request.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {

inline const TokenId kMaster = ParseTokenId("81-00-00-10-00");
// The fixture's sign-in step unlocks the first token with this PIN.
inline constexpr char kMasterPin[] = "1234";

inline TokenGroup Group(uint32_t serial, const std::string& name) {
    return TokenGroup{MakeTokenId(serial, 0x47), name, 1};
}

class PolicyTest : public TokenClientTest {
protected:
    // The Master, "Teacher" with PIN 8642, its groups after "Everyone",
    // plugged in.
    void PlugMaster(const std::vector<TokenGroup>& groups) {
        // Registration data carries a blob of the deployment's key 00-00-00-00-08.
        master_.SetNamedKey(ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
        Testkit::PersonalizeSimToken(master_, "Teacher", kMasterPin);
        Testkit::SetSimTokenPin(master_, kMasterPin, 3);
        ManagementInfo info;
        info.groups.push_back({kEveryoneGroupId, "Everyone", 1});
        for (const TokenGroup& group : groups) {
            info.groups.push_back(group);
            master_.SetNamedKey(group.id, std::vector<uint8_t>(32, static_cast<uint8_t>(group.id.bytes[4])));
        }
        info.managementServer = ServerText();
        master_.SetDataObject(kTagManagementInfo, EncodeManagementInfo(info));
        master_.SetDataObject(kTagFirstGroupList, EncodeGroupList(GroupList{}));
        master_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
        pcsc_.AddReader("Master", &master_);
    }
    // The token client holds the Master, unlocked and logged in to the server.
    void SignInMaster() {
        Token& token = client_->token;
        ASSERT_EQ(0, token.SelectById(kMaster));
        ASSERT_EQ(0, token.VerifyPin(kMasterPin));
        ASSERT_EQ(0, client_->vaultClient.Connect("localhost", server_.Port(), 5000));
        TokenVaultAccess access(token);
        ASSERT_EQ(0, client_->vaultClient.LoginWithToken(*access.LoginPeer(), nullptr, ""));
    }
    // Saves the policy as the Master; its identifier.
    std::string SaveAsMaster(ManagementPolicy policy) {
        TokenVaultAccess access(client_->token);
        VaultItem item;
        item.item_type = kItemPolicy;
        item.name = policy.name;
        EXPECT_EQ(0, client_->vaultClient.SaveItem(access, item, &policy, nullptr));
        return item.id_text;
    }
    // The policy as the server keeps it, read through the Master.
    ManagementPolicy Stored(const std::string& id) {
        TokenVaultAccess access(client_->token);
        std::string name;
        ManagementPolicy policy;
        EXPECT_EQ(0, client_->vaultClient.GetPolicy(access, id, name, policy)) << id;
        return policy;
    }
    size_t PolicySaves() {
        size_t n = 0;
        for (const auto& save : items_.Saves()) n += save.id.size() == 6 && save.id[0] == 0x03;
        return n;
    }

    Testkit::TokenSimulator master_{kMaster};
};

using MasterTests::Choose;
using MasterTests::PictureIfAsked;

}  // namespace Varnock
