// The token client interface under test: the test deployment, a simulated
// smart-card service with one user token, the vault test server with token
// logins, items and remote management, and a token client whose sign-in step
// the test controls. Header-only: the folder's unit tests share its files
// and need no toolkit.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/token_client.h"
#include "client/links/sign_in_step.h"
#include "client/prompt/usb_portal_prompt.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "testkit/token_login_service.h"
#include "testkit/token_sim.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"
#include "testkit/vault_test_server.h"
#include "tests/guikit/guikit.h"
#include "token/master/management_info.h"
#include "token/handle/token_handle.h"
#include "vault/net/proxy_discovery.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"

namespace Varnock {

inline const TokenId kUser = ParseTokenId("12-00-00-00-07");
inline const std::string kSessionCode = "020000000042";
// Two vaults the server holds (key kept by the server), and one it does not.
inline constexpr uint64_t kVaultA = (uint64_t{1} << 40) + 0x2A;  // "1000000002A"
inline constexpr uint64_t kVaultB = (uint64_t{1} << 40) + 0x2B;
inline constexpr uint64_t kVaultMissing = (uint64_t{1} << 40) + 0x2C;

// Runs the event loop until `done` holds; false when it did not within the
// bound (a bound on a wait, not a measured time).
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = 10000);
inline void PumpFor(int ms);

class TokenClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user token as its user has it: personalized "Ann", PIN 1234 with
    // three tries; `management` is its management information.
    void SetUpUserToken(const ManagementInfo& management = ManagementInfo{},
                        const std::vector<std::string>& questions = {},
                        const std::vector<std::string>& answers = {});
    void PlugUserToken();
    void UnplugUserToken();
    // The server knows the token (the token must be plugged in).
    void AssociateUserToken();
    // Signs the client in with the user token (PIN 1234), as the secure
    // sign-in leaves it.
    int SignIn(const VaultLink& link, const std::string& sessionCode);

    // A link to the test server: "vnv://localhost:PORT" + rest.
    VaultLink Link(const std::string& rest) const;
    std::string ServerText() const { return "localhost:" + std::to_string(server_.Port()); }
    std::vector<uint8_t> Commands();

    // The sign-in step's calls: item identifier and session code.
    struct SignInCall {
        std::string itemId, sessionCode;
    };
    std::vector<SignInCall> signIns_;
    bool signInSucceeds_ = true;
    // Runs inside the sign-in step before it signs in (checks of the state it finds).
    std::function<void()> onSignIn_;

    std::string dataHome_;
    Testkit::TokenSimulator user_{kUser};
    Testkit::SimPcsc pcsc_;
    Testkit::VaultTestServer server_{{}};
    Testkit::TokenLoginService logins_;
    Testkit::VaultServerItems items_;
    Testkit::VaultServerRemote remote_{items_};
    std::unique_ptr<TokenClient> client_;

private:
    SignInStep previousStep_;
    ProxyLookup previousProxy_ = nullptr;
    int reader_ = -1;
};

// The prompt that runs as the current modal dialog.
inline wxUsbPortalPrompt& CurrentPrompt(wxDialog& dialog);
// The prompt's status text as shown, line breaks taken out.
inline std::string StatusOf(const wxUsbPortalPrompt& prompt);
// Waits until the prompt shows `status`; fails the test otherwise.
inline void ExpectStatus(const wxUsbPortalPrompt& prompt, const std::string& status);

// ---- definitions

inline bool PumpUntil(const std::function<bool()>& done, int boundMs) {
    // RunUntil waits about three seconds at a time.
    for (int waited = 0; waited < boundMs; waited += 3000) {
        if (Guikit::RunUntil(done)) return true;
    }
    return done();
}

inline void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

inline void TokenClientTest::SetUp() {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    previousProxy_ = SetProxyLookup([](const std::string&, int) { return ProxyInfo{}; });
    char pattern[] = "/tmp/client-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dataHome_ = pattern;
    ::setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);

    items_.Install(server_);
    items_.UseLogins(&logins_);
    logins_.Serve(server_);
    remote_.Install(server_);
    Testkit::VaultServerItems::Vault reports;
    reports.name = "Reports";
    reports.key_mode = 1;
    items_.AddVault(kVaultA, reports);
    Testkit::VaultServerItems::Vault letters;
    letters.name = "Letters";
    letters.key_mode = 1;
    items_.AddVault(kVaultB, letters);
    ASSERT_TRUE(server_.Start());

    client_ = std::make_unique<TokenClient>();
    previousStep_ = SetSignInStep([this](TokenClient& client, const VaultLink& link,
                                         const std::string& itemId, const std::string& sessionCode) {
        EXPECT_EQ(&client, client_.get());
        signIns_.push_back({itemId, sessionCode});
        if (onSignIn_) onSignIn_();
        if (!signInSucceeds_) return kCancelledByUser;
        return SignIn(link, sessionCode) == 0 ? 0 : kCancelledByUser;
    });
}

inline void TokenClientTest::TearDown() {
    client_.reset();
    SetSignInStep(std::move(previousStep_));
    SetProxyLookup(previousProxy_);
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dataHome_);
}

inline void TokenClientTest::SetUpUserToken(const ManagementInfo& management,
                                            const std::vector<std::string>& questions,
                                            const std::vector<std::string>& answers) {
    // Registration data carries a blob of the deployment's key 00-00-00-00-08.
    user_.SetNamedKey(ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
    Testkit::PersonalizeSimToken(user_, "Ann", "1234", questions, answers);
    Testkit::SetSimTokenPin(user_, "1234", 3);
    user_.SetDataObject(0x5FC506, EncodeManagementInfo(management));
    user_.SetDataObject(kTagFirstGroupList, EncodeGroupList(GroupList{}));
    user_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
}

// A USB token is its own reader: plugging it in adds one.
inline void TokenClientTest::PlugUserToken() {
    reader_ = pcsc_.AddReader("Token 0", &user_);
}

inline void TokenClientTest::UnplugUserToken() {
    pcsc_.RemoveReader(reader_);
}

inline void TokenClientTest::AssociateUserToken() {
    // A first login registers the token's association with the server.
    Token token;
    ASSERT_EQ(token.SelectById(kUser), 0);
    ASSERT_EQ(token.VerifyPin("1234"), 0);
    VaultClient vault;
    ASSERT_EQ(vault.Connect("localhost", server_.Port(), 5000), 0);
    TokenHandleLogin peer(token);
    ASSERT_EQ(vault.LoginWithToken(peer, nullptr, ""), 0);
    token.ForgetCredentials();
}
inline int TokenClientTest::SignIn(const VaultLink& link, const std::string& sessionCode) {
    Token& token = client_->token;
    if (int rc = token.SelectFirstOfKind(0); rc != 0) return rc;
    if (int rc = token.VerifyPin("1234"); rc != 0) return rc;
    if (int rc = client_->vaultClient.Connect(link.host, link.port, 5000); rc != 0) return rc;
    TokenHandleLogin peer(token);
    return client_->vaultClient.LoginWithToken(peer, nullptr, sessionCode);
}

inline VaultLink TokenClientTest::Link(const std::string& rest) const {
    return ParseVaultLink("vnv://localhost:" + std::to_string(server_.Port()) + rest);
}

inline std::vector<uint8_t> TokenClientTest::Commands() {
    std::vector<uint8_t> out;
    for (const auto& request : server_.Requests()) out.push_back(request.command);
    return out;
}

inline wxUsbPortalPrompt& CurrentPrompt(wxDialog& dialog) {
    auto* prompt = dynamic_cast<wxUsbPortalPrompt*>(&dialog);
    if (prompt == nullptr) Guikit::Fail("the modal dialog is not the PIN prompt");
    return *prompt;
}

inline std::string StatusOf(const wxUsbPortalPrompt& prompt) {
    wxString text = prompt.statusText->GetLabel();
    text.Replace("\n", " ");
    return text.ToStdString(wxConvUTF8);
}

inline void ExpectStatus(const wxUsbPortalPrompt& prompt, const std::string& status) {
    if (!PumpUntil([&] { return StatusOf(prompt) == status; }))
        Guikit::Fail("status \"" + StatusOf(prompt) + "\" instead of \"" + status + "\"");
}

}  // namespace Varnock
