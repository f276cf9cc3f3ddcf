// The PIN prompt's offline-use path, its refusal, a verification method this
// software does not have, and rights a group adds: the token's management
// server is out of reach in every row.
#include <gtest/gtest.h>

#include <ctime>

#include "client/token_ui.h"
#include "platform/settings.h"
#include "tests/client/client_fixture.h"
#include "token/features/credential_references.h"
#include "token/master/management_info.h"
#include "token/features/rights.h"

namespace Varnock {
namespace {

class UnlockFailures : public TokenClientTest {
protected:
    // The user token managed by an unreachable server: `level`, offline use
    // until `deadline`, at most three uses.
    void SetUpManagedToken(uint8_t level, int64_t deadline, int32_t value8F = 0, uint8_t groupFlags = 0) {
        SetUpUserToken();
        ManagementInfo management;
        management.securityLevel = level;
        management.managementServer = "localhost:1";
        management.offlineDeadline = deadline;
        management.maxOfflineUses = 3;
        management.value8F = value8F;
        user_.SetDataObject(kTagManagementInfo, EncodeManagementInfo(management));
        Platform::SecureBytes reference;
        ASSERT_EQ(0, Platform::DeploymentSettings::Get().GetBytes("token", "offline_reference", reference));
        user_.SetReference(OfflineReference(user_.Version()), {reference.begin(), reference.end()});
        if (groupFlags != 0) {
            GroupList groups;
            groups.valid = 1;
            groups.groups.push_back({ParseTokenId("81-00-00-10-01"), "Art", groupFlags});
            user_.SetDataObject(kTagFirstGroupList, EncodeGroupList(groups));
        }
        PlugUserToken();
    }
    static void EnterPin(wxUsbPortalPrompt& prompt) {
        if (!PumpUntil([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }))
            Guikit::Fail("the prompt never became ready: " + StatusOf(prompt));
        Guikit::Type(prompt.pinEdit, "1234");
        Guikit::Click(prompt.okButton);
    }
    // Whether a session regains `rights` from what the unlock left cached.
    bool Holds(uint8_t rights) {
        TokenSession session(client_->token, rights);
        return session.Result() == 0;
    }
};

TEST_F(UnlockFailures, OfflineUseAndItsLimits) {
    const int64_t tomorrow = std::time(nullptr) + 86400;
    struct Row {
        const char* flow;
        uint8_t level;
        int64_t deadline;
        int32_t value8F;
        uint8_t groupFlags;
        // The prompt's end: 0 unlocked, else it stays open until Cancel.
        int result;
        const char* status;  // while the PIN is wanted; null: the token's description
        const char* box;     // the text after OK; null: none
        uint8_t rights;      // held afterwards
    } rows[] = {
        {"offline use within its limits", kLevelPin | kLevelOfflineUse, tomorrow, 0, 0, 0, nullptr, nullptr,
         kRightPin | kRightOfflineUse},
        {"a group that asks for offline use on a PIN-only token", kLevelPin, tomorrow, 0, kRightOfflineUse, 0,
         nullptr, nullptr, kRightPin | kRightOfflineUse},
        {"offline use past its deadline is refused", kLevelPin | kLevelOfflineUse, 1000, 0, 0,
         kTokenStaysLocked, nullptr,
         "There was an error while requesting remote approval from the server. Please check your Internet "
         "connectivity and try again.",
         0},
        {"offline use on a token whose value 8F is set", kLevelPin | kLevelOfflineUse, tomorrow, 1, 0,
         kTokenStaysLocked, "The required user verification method is not supported by this software.", nullptr,
         0},
    };
    // The token keeps its count of offline uses from row to row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        SetUpManagedToken(row.level, row.deadline, row.value8F, row.groupFlags);
        client_->token.ForgetCredentials();
        const size_t shown = Guikit::ShownMessageBoxes().size();
        if (row.box) Guikit::ScriptMessageBoxes({wxOK});
        Guikit::OnNextModal([&](wxDialog& dialog) {
            wxUsbPortalPrompt& prompt = CurrentPrompt(dialog);
            if (row.status) {
                ExpectStatus(prompt, row.status);
                EXPECT_FALSE(prompt.pinEdit->IsEnabled());
                EXPECT_FALSE(prompt.okButton->IsEnabled());
            } else {
                EnterPin(prompt);
            }
            if (row.result != 0) {
                EXPECT_TRUE(prompt.IsModal()) << "the prompt stays open";
                Guikit::Click(prompt.cancelButton);
            }
        });
        EXPECT_EQ(client_->UnlockToken(kRightPin, 0, true), row.result);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + (row.box ? 1 : 0));
        if (row.box) {
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(box.caption, "Verification Failed");
            EXPECT_EQ(box.message, row.box);
            EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
        }
        if (row.result == 0) {
            EXPECT_TRUE(Holds(row.rights));
        }
        client_->token.ForgetCredentials();
        UnplugUserToken();
    }
}

}  // namespace
}  // namespace Varnock
