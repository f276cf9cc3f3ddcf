// The secure sign-in's failures on a USB token, one row each: the fault the
// token, the approval server or the link's server injects, what the user is
// told, and whether the session signed in.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/account/web_auth_fixture.h"
#include "token/features/credential_references.h"
#include "vault/status.h"

namespace {

constexpr uint8_t kInsVerify = 0x20;
constexpr uint8_t kLoginProof = 0x42;

// Adds to the shared engine fixture only a way to prepare the plugged-in token for offline use;
// the test below needs it just for the rows that set a deadline.
class WebAuthFailures : public WebAuthEngineTest {
protected:
    // Offline use until `deadline` on the plugged-in token, three uses at most.
    void AllowOfflineUse(int64_t deadline) {
        // Read, change and write back, so that the token's other management fields stay as they
        // were.
        Varnock::ManagementInfo info = world->Management();
        info.offlineDeadline = deadline;
        info.maxOfflineUses = 3;
        world->SetManagement(info);
        // The token is given the same bytes the deployment settings hold, under a reference
        // identifier that depends on the token's version.
        Platform::SecureBytes reference;
        ASSERT_EQ(0, Platform::DeploymentSettings::Get().GetBytes("token", "offline_reference", reference));
        world->token->SetReference(Varnock::OfflineReference(world->token->Version()),
                                   {reference.begin(), reference.end()});
    }
};

// Runs the rows in turn on one fixture, each with a freshly plugged token and its own engine run
// up to the PIN page and through the PIN.
TEST_F(WebAuthFailures, EachFailureIsToldOnce) {
    const int64_t tomorrow = std::time(nullptr) + 86400;
    struct Row {
        const char* flow;
        uint8_t level;
        bool approvalServerDown;  // else the link's server approves (and does not know the token)
        // In seconds since 1970, like std::time: 1000 lies far in the past, while tomorrow is
        // still a day ahead when the test starts.
        int64_t offlineUntil;     // 0: no offline use
        std::function<void(SignInWorld&)> fault;
        std::wstring warning;     // empty: none
        std::string serverText;   // empty: none
        bool signedIn;
    } rows[] = {
        {"offline use while the management server is down", 0x11, true, tomorrow, nullptr, L"", "", true},
        {"offline use past its deadline", 0x11, true, 1000, nullptr,
         L"There was an error while requesting remote approval from the server. Please check your Internet "
         L"connectivity and try again.",
         "", false},
        {"online approval refused by the server", 0x09, false, 0, nullptr,
         L"This token has been blocked by the server. Please visit your Varnock ID account to resolve this "
         L"issue.",
         "", false},
        {"the token drops the PIN check", 0x01, false, 0,
         [](SignInWorld& w) { w.token->DropNext(kInsVerify); },
         L"The security token can no longer be found. Please verify that your token is connected and "
         L"installed then try again.",
         "", false},
        {"the token answers the PIN check with blocked", 0x01, false, 0,
         [](SignInWorld& w) { w.token->RefuseNext(kInsVerify, 0x6983); },
         L"The PIN on this token has been blocked and cannot be used.", "", false},
        {"the server refuses the login", 0x01, false, 0,
         [](SignInWorld& w) { w.server.RefuseNext(kLoginProof, Varnock::kErrorAccessDenied); },
         L"Network authentication has failed. Your USB token is unable to authenticate at this time.", "",
         false},
        {"the server refuses the login with a text of its own", 0x01, false, 0,
         [](SignInWorld& w) {
             // The same status as the row before, but with a text: the user then gets the server's
             // words in serverMessages and no warning of the program's own.
             w.server.RefuseNext(kLoginProof, Varnock::kErrorAccessDenied, "Your class has ended.");
         },
         L"", "Your class has ended.", false},
    };
    // Raised before use, so the seven rows plug in tokens with serials 0x41 to 0x47 and none meets
    // an earlier row's token.
    uint32_t serial = 0x40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        // The first row ends signed in; without this and the new view, its session and recorded
        // messages would count in the next row's checks.
        vault.Disconnect();
        view = ScriptedView{};
        world->PlugToken(Varnock::MakeTokenId(++serial, 0x05), row.level, "Ann Smith", 3,
                         row.approvalServerDown ? world->DownAddress() : world->ServerAddress());
        // Has to follow PlugToken, because it writes to the token now plugged in.
        if (row.offlineUntil != 0) AllowOfflineUse(row.offlineUntil);
        Begin(world->SessionLink());
        ASSERT_TRUE(WaitForPage(4));
        // Set only once the PIN page is up, so that the fault strikes what SubmitPin sets off and
        // not the opening of the session.
        if (row.fault) row.fault(*world);
        SubmitPin("1234");
        EXPECT_EQ(view.endCode, row.signedIn ? 1 : -1);
        EXPECT_EQ(vault.GetSessionInfo().authenticated, row.signedIn ? 1 : 0);
        // The whole list is compared, so a warning told twice fails the row just as a missing one
        // does, and an empty text demands that there was none.
        EXPECT_EQ(view.warnings, row.warning.empty() ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{row.warning});
        EXPECT_EQ(view.serverMessages,
                  row.serverText.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.serverText});
        engine.reset();
    }
}

}  // namespace
