// Remote management and a server's PIV key requests end to end: token
// handles over simulated tokens, two vault client sessions, and the test
// server's relay and key service.
#include <memory>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "poll.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_sim.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

using Testkit::VaultServerItems;
using Testkit::VaultServerRemote;
using Testkit::VaultTestServer;

// Both identifiers are fixed because the simulators are built with them and SetUp selects each
// handle by the same value. A policy reaches the pupil's token only when its target equals
// kPupilId.
const TokenId kMasterId = ParseTokenId("81-00-00-10-00");
const TokenId kPupilId = ParseTokenId("12-00-00-00-07");

// Puts both ends of a remote operation in one process: two simulated tokens on one card service, a
// handle and a vault access for each, and a client for each connected to the same server. The
// tests then compare what the clients report with what the simulators hold.
class TokenOperationsEndToEnd : public ClientTest {
protected:
    // The order matters. The Master's PIN is verified before Register() uses its rights, the
    // pupil's token is registered while it has no holder, and only then is it given a PIN that its
    // own handle can verify.
    void SetUp() override {
        ClientTest::SetUp();
        Testkit::PersonalizeSimToken(master_sim_, "Teacher", "8642");
        ManagementInfo info;
        info.groups.push_back({kEveryoneGroupId, "Everyone", 1});
        master_sim_.SetDataObject(kTagManagementInfo, EncodeManagementInfo(info));
        // The pupil's token as issued: empty management information and lists.
        pupil_sim_.SetDataObject(kTagManagementInfo, EncodeManagementInfo(ManagementInfo{}));
        pupil_sim_.SetDataObject(kTagFirstGroupList, EncodeGroupList(GroupList{}));
        pupil_sim_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
        service_.AddReader("Reader 0", &master_sim_);
        service_.AddReader("Reader 1", &pupil_sim_);
        ASSERT_EQ(0, master_.SelectById(kMasterId));
        ASSERT_EQ(0, master_.VerifyPin("8642"));
        ASSERT_EQ(0, pupil_.SelectById(kPupilId));
        // Registered while blank, then taken into use by its holder.
        Register();
        // Sets the description "Ann" and the PIN 1234, the values that a policy which is not
        // applied must leave in place.
        Testkit::PersonalizeSimToken(pupil_sim_, "Ann", "1234");
        ASSERT_EQ(0, pupil_.VerifyPin("1234"));

        // Both handlers go in before Start(), so the first connection already finds them.
        items_.Install(server_);
        remote_.Install(server_);
        ASSERT_TRUE(server_.Start());
        ASSERT_EQ(0, master_client_.Connect("localhost", server_.Port(), 5000));
        ASSERT_EQ(0, pupil_client_.Connect("localhost", server_.Port(), 5000));
    }

    // Registers the pupil's token to the Master, both on this computer.
    void Register() {
        TokenOperationRequest request;
        request.type = kOperationRegister;
        // The operation runs on the Master's access with the pupil's as its object. The next line
        // confirms it from the token's stored management information, not from the return code
        // alone.
        ASSERT_EQ(0, master_access_.ApplyOperation(request, pupil_access_));
        ASSERT_TRUE(IsRegisteredTo(PupilInfo(), kMasterId));
    }
    // Gives the part that the policies here share. A test then sets just the fields it wants
    // changed, such as the description or the PIN.
    static ManagementPolicy Modify(const std::string& name, const TokenId& target) {
        ManagementPolicy policy;
        policy.name = name;
        policy.request.type = kOperationModify;
        policy.request.lockGiven = 1;
        policy.target = target;
        return policy;
    }

    // The start values differ from success: a result that was not written stays -1 or 0xFF and
    // cannot pass for 0.
    struct Outcome {
        int token_result = -1;
        int master_result = -1;
        uint8_t status = 0xFF;
        std::string text;
    };
    // The Master saves the policy; the pupil's holder asks for it while the
    // Master's side runs on its own thread, as the remote manager runs it.
    Outcome RequestPolicy(ManagementPolicy& policy) {
        Outcome outcome;
        VaultItem item;
        item.item_type = kItemPolicy;
        item.name = policy.name;
        // Saving comes first because it fills item.id_text, the identifier by which the pupil's
        // side asks for the policy below.
        EXPECT_EQ(0, master_client_.SaveItem(master_access_, item, &policy, nullptr));
        // The two sides wait for each other through the server, so they cannot run one after the
        // other on one thread. The lambda holds references to locals, which stay valid because the
        // thread is joined before the return.
        std::thread master_side([&] {
            ManagementPolicy fetched;
            int rc =
                Poll([&] { return master_client_.ProcessManagementRequests(master_access_, fetched, true); });
            // A first call that returns 0 with a valid policy has only fetched it. The second
            // call, with that policy in hand, gives the result that is kept.
            if (rc == 0 && fetched.valid)
                rc = master_client_.ProcessManagementRequests(master_access_, fetched, true);
            outcome.master_result = rc;
        });
        outcome.token_result = Poll([&] {
            return pupil_client_.RequestManagementPolicy(pupil_access_, item.id_text, outcome.text,
                                                         outcome.status, "");
        });
        // The join must come before outcome is read, since the other thread writes master_result.
        master_side.join();
        return outcome;
    }

    // Reads the simulator's data object, not the handle, so the tests see what is on the token
    // itself. If the object is missing, the result is a default ManagementInfo.
    ManagementInfo PupilInfo() {
        std::vector<uint8_t> content;
        if (!pupil_sim_.DataObject(kTagManagementInfo, content)) return {};
        return DecodeManagementInfo(content);
    }
    std::string PupilDescription() {
        std::vector<uint8_t> content;
        pupil_sim_.DataObject(kTagDescription, content);
        return {content.begin(), content.end()};
    }

    // Members are built in this order and destroyed in reverse. The accesses need their handles
    // and remote_ needs items_, so each stands after what it refers to, and the clients go before
    // the server does.
    Testkit::TokenSimulator master_sim_{kMasterId};
    Testkit::TokenSimulator pupil_sim_{kPupilId};
    Testkit::SimPcsc service_;
    Token master_;
    Token pupil_;
    TokenVaultAccess master_access_{master_};
    TokenVaultAccess pupil_access_{pupil_};
    VaultTestServer server_{Own()};
    VaultServerItems items_;
    VaultServerRemote remote_{items_};
    VaultClient master_client_;
    VaultClient pupil_client_;
};

TEST_F(TokenOperationsEndToEnd, MasterModifiesARemoteTokenThroughTheRelay) {
    ManagementPolicy policy = Modify("Reset Ann", kPupilId);
    policy.request.description = "Ann B.";
    policy.request.pin = "24680";
    // One use is enough for the single request made here.
    policy.max_uses = 1;
    const Outcome outcome = RequestPolicy(policy);

    EXPECT_EQ(0, outcome.token_result);
    EXPECT_EQ(0, outcome.master_result);
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ("The 'Reset Ann' management policy has been successfully applied to this token.", outcome.text);
    EXPECT_EQ("Ann B.", PupilDescription());
    EXPECT_TRUE(IsRegisteredTo(PupilInfo(), kMasterId));
    // SetUp verified 1234 through this handle, so it forgets that before the new PIN is tried.
    pupil_.ForgetCredentials();
    EXPECT_EQ(0, pupil_.VerifyPin("24680")) << "the Master set the new PIN";
}

TEST_F(TokenOperationsEndToEnd, APolicyForAnotherTokenIsNotApplied) {
    // The target ends in 99 while the token that asks ends in 07, so saving succeeds and the
    // mismatch shows only when the policy is to be applied.
    ManagementPolicy policy = Modify("Reset Bob", ParseTokenId("12-00-00-00-99"));
    policy.request.description = "Bob";
    const Outcome outcome = RequestPolicy(policy);

    // The Master's handle finds another token behind the relay and stops
    // after selecting it.
    EXPECT_EQ(kErrorNotConnected, outcome.master_result);
    // The status goes with the text: 2 comes with the error message, as 0 came with the success
    // message in the test above.
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ(
        "There was an error while applying the 'Reset Bob' management policy to this USB token. "
        "Please try again later.",
        outcome.text);
    EXPECT_EQ("Ann", PupilDescription());
    pupil_.ForgetCredentials();
    EXPECT_EQ(0, pupil_.VerifyPin("1234"));
}

TEST_F(TokenOperationsEndToEnd, PivKeysGeneratedImportedAndRenewedWithProof) {
    // The token's own rights: PIN and card-management key.
    ASSERT_EQ(0, pupil_client_.ProcessRsaKeyRequest(pupil_access_, kKeyRequestGenerate, 1, "GENERATE0001",
                                                    nullptr));
    std::vector<uint8_t> generated;
    ASSERT_EQ(0, pupil_access_.GetSlotCertificate(1, generated));
    EXPECT_FALSE(generated.empty());
    // Renewal works on the key generated in slot 1 above, so the order of these calls matters. The
    // certificates read before and after must differ.
    ASSERT_EQ(
        0, pupil_client_.ProcessRsaKeyRequest(pupil_access_, kKeyRequestRenew, 1, "RENEWAL00001", nullptr));
    std::vector<uint8_t> renewed;
    ASSERT_EQ(0, pupil_access_.GetSlotCertificate(1, renewed));
    EXPECT_NE(generated, renewed);
    EXPECT_EQ(
        0, pupil_client_.ProcessRsaKeyRequest(pupil_access_, kKeyRequestImport, 2, "IMPORTED0001", nullptr));

    // Through the registered Master.
    EXPECT_EQ(0, pupil_client_.ProcessRsaKeyRequest(pupil_access_, kKeyRequestGenerate, 3, "GENERATE0002",
                                                    &master_access_));
    // The comparison also checks order: four requests through two kinds of rights must give four
    // proven codes, in the order they were made.
    EXPECT_EQ((std::vector<std::string>{"GENERATE0001", "RENEWAL00001", "IMPORTED0001", "GENERATE0002"}),
              remote_.ProvenRequests());
}

}  // namespace
}  // namespace Varnock
