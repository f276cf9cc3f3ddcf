// What the remote manager asks and shows, and when it asks.
#include "client/policy/remote_management_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "token/master/operation_request.h"
#include "token/text.h"

namespace Varnock {
namespace {

// Compares the remote manager's wording and its decision to ask against exact expected values. The
// tests build their policies in memory with this helper, which sets only the valid mark, the
// request type, the name and the target. The type decides whether a text speaks of pending changes
// or of a named policy, and the target's identifier decides which word stands for the device.
ManagementPolicy Request(int type, const std::string& name, const std::string& target) {
    ManagementPolicy p;
    p.valid = 1;
    p.request.type = type;
    p.name = name;
    p.target = ParseTokenId(target);
    return p;
}

// Between asking about both and about neither lies kApprovePolicies: the Modify request passes
// unasked, while the Register request still needs an answer.
TEST(RemoteManagementTexts, WhenTheOwnerIsAsked) {
    const ManagementPolicy queued = Request(kOperationModify, "Ann", "12-00-00-00-07");
    const ManagementPolicy policy = Request(kOperationRegister, "Art", "12-00-00-00-07");
    EXPECT_TRUE(AsksBeforeApplying(kApproveEverything, queued));
    EXPECT_TRUE(AsksBeforeApplying(kApproveEverything, policy));
    EXPECT_FALSE(AsksBeforeApplying(kApprovePolicies, queued));
    EXPECT_TRUE(AsksBeforeApplying(kApprovePolicies, policy));
    EXPECT_FALSE(AsksBeforeApplying(kApproveNothing, queued));
    EXPECT_FALSE(AsksBeforeApplying(kApproveNothing, policy));
}

TEST(RemoteManagementTexts, QuestionsAndStatuses) {
    // The expected token words go through ApplyTokenTermsW too, so the comparison follows the
    // terms in effect. The name stays outside that call and must appear unchanged, with its single
    // ampersand.
    const std::wstring token = ApplyTokenTermsW(L"USB token");
    const ManagementPolicy queued = Request(kOperationModify, "Ann & Bo", "12-00-00-00-07");
    EXPECT_EQ(
        L"A " + token +
            ApplyTokenTermsW(L" has connected to the server and is ready to receive its pending management "
                             L"changes.\n\nUSB token Description: ") +
            L"Ann & Bo\nUnique ID: 12-00-00-00-07\n\nWould you like to continue?",
        PendingOperationQuestion(queued));
    EXPECT_EQ(L"Applying management changes to 'Ann & Bo'...", ApplyingStatus(queued));

    // The name is UTF-8: the bytes C3 A4 must come out as the one wide character U+00E4.
    const ManagementPolicy policy = Request(kOperationDuplicate, "Copy\xc3\xa4", "81-00-00-10-0A");
    EXPECT_EQ(
        L"A Master has connected to the server and is requesting to receive the 'Copy\u00e4' management "
        L"policy.\n\nUnique ID: 81-00-00-10-0A\n\nWould you like to continue?",
        PendingOperationQuestion(policy));
    EXPECT_EQ(L"Applying 'Copy\u00e4' management policy to 81-00-00-10-0A...", ApplyingStatus(policy));

    // An identifier starting with 82 gives GrandMaster, 81 gives Master and 12 the ordinary token
    // word; of the three error texts, the GrandMaster's alone names a hardware version.
    EXPECT_EQ(L"GrandMaster", RemoteTokenWord(ParseTokenId("82-00-00-00-01")));
    EXPECT_EQ(
        L"There was an error while communicating with the remote GrandMaster. This feature is only "
        L"supported by hardware version 7.2 or later.",
        ApplyFailedText(ParseTokenId("82-00-00-00-01")));
    EXPECT_EQ(
        L"There was an error while communicating with the remote Master. The management settings were "
        L"not applied.",
        ApplyFailedText(ParseTokenId("81-00-00-00-01")));
    EXPECT_EQ(L"There was an error while communicating with the remote " + token +
                  L". The management settings were not applied.",
              ApplyFailedText(ParseTokenId("12-00-00-00-01")));
}

}  // namespace
}  // namespace Varnock
