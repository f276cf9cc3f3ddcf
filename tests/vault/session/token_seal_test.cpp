// Policies sealed and opened by a simulated Master token through the token
// handle.
#include <gtest/gtest.h>

#include <memory>

#include "testkit/sim_pcsc.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "vault/management/management_policy.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace {

using Varnock::ParseTokenId;

// Seals a policy with one simulated token and checks that the same token opens it while another
// does not. Each test gets the test deployment and a fresh simulated reader service; a helper then
// adds a token in its own reader and leaves the caller's handle selected and unlocked. The handle
// is wrapped in an access object, through which the policy is encoded and decoded.
class TokenSealTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, Testkit::UseTestDeployment());
        service = std::make_unique<Testkit::SimPcsc>();
    }

    // A personalized token in a reader of its own, selected and unlocked.
    void Unlocked(Varnock::Token& handle, const char* id) {
        // The heap allocation keeps the simulator's address fixed, since the reader is given a
        // plain pointer to it and the vector may move its elements when a second token is added.
        tokens.push_back(std::make_unique<Testkit::TokenSimulator>(ParseTokenId(id), 114));
        Testkit::TokenSimulator& token = *tokens.back();
        const std::string description = "Teacher";
        token.SetDataObject(Varnock::kTagDescription,
                            std::vector<uint8_t>(description.begin(), description.end()));
        token.SetReference(Varnock::kReferencePin, Varnock::ReferenceCardForm(Varnock::kReferencePin, "1234"),
                           3);
        // The count already includes the new token, so the names run "Reader 1", "Reader 2" and
        // never repeat within a test.
        service->AddReader("Reader " + std::to_string(tokens.size()), &token);
        ASSERT_EQ(0, handle.SelectById(ParseTokenId(id)));
        ASSERT_EQ(0, handle.VerifyPin("1234"));
    }

    std::unique_ptr<Testkit::SimPcsc> service;
    std::vector<std::unique_ptr<Testkit::TokenSimulator>> tokens;
};

TEST_F(TokenSealTest, OnlyTheSealingTokenOpensThePolicy) {
    Varnock::Token writer;
    Unlocked(writer, "81-00-00-10-00");
    Varnock::TokenVaultAccess writer_access(writer);
    Varnock::ManagementPolicy policy;
    policy.name = "Class 4B";
    policy.pass_phrase = "open";
    policy.request.type = Varnock::kOperationRegister;
    policy.request.groups = {Varnock::TokenGroup{ParseTokenId("81-00-00-10-01"), "Maths", 1}};
    std::vector<uint8_t> sealed;
    ASSERT_EQ(0, Varnock::EncodePolicyData(writer_access, policy, sealed));

    Varnock::ManagementPolicy opened;
    ASSERT_EQ(0, Varnock::DecodePolicyData(writer_access, sealed, opened, true));
    EXPECT_EQ("Class 4B", opened.name);
    EXPECT_EQ("open", opened.pass_phrase);
    ASSERT_EQ(1u, opened.request.groups.size());
    EXPECT_EQ("Maths", opened.request.groups[0].name);

    Varnock::Token other;
    Unlocked(other, "81-00-00-20-00");
    Varnock::TokenVaultAccess other_access(other);
    // This token is unlocked with the same PIN and differs in its id, so the refusal comes from
    // the token being another one, not from a locked card.
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::DecodePolicyData(other_access, sealed, opened, true));
}

}  // namespace
