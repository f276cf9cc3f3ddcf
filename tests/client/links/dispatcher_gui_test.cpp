// The link dispatcher against the test server: which links settle the
// session themselves, which sign in, and which open a vault.
#include <wx/msgdlg.h>

#include "client/token_ui.h"
#include "platform/secure_memory.h"
#include "testkit/login_service.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "token/handle/token_handle.h"
#include "vault/items/item_ids.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// Text forms of the vault identifiers, used both as link paths and for comparison with the
// session's open_vault_id.
const std::string kA = FormatVaultId(kVaultA);
const std::string kB = FormatVaultId(kVaultB);
const std::string kMissing = FormatVaultId(kVaultMissing);

// Each test starts with a user token set up and plugged in, sends links through client_, and
// judges them by the return code, the recorded sign-ins, the commands counted and the session left
// behind.
class Dispatcher : public TokenClientTest {
protected:
    void SetUp() override {
        TokenClientTest::SetUp();
        SetUpUserToken();
        PlugUserToken();
    }
    int Run(const VaultLink& link) { return client_->ProcessVaultLink(link); }
    VaultClientStatus Session() { return client_->vaultClient.GetSessionInfo(); }
    // Counts the 0x47 entries in the command list. Tests that have opened vaults earlier compare
    // the count before and after a link instead of expecting a fixed number.
    size_t Opens() {
        size_t n = 0;
        for (uint8_t command : Commands()) n += command == 0x47;
        return n;
    }
};

TEST_F(Dispatcher, SessionValuesAndPathSegments) {
    const std::string code = kSessionCode;
    struct Case {
        const char* name;
        std::string rest;
        int result;
        bool signIn;
        const char* itemId;
        // Null also means that the session must be logged out afterwards, while an empty string
        // means signed in with no vault open.
        const char* openVault;  // the vault the session has open afterwards, or null
    } cases[] = {
        {"no known query key", "/?name=x", 0, false, "", nullptr},
        {"session value of 11", "/?session=02000000004", kErrorInvalidParameter, false, "", nullptr},
        {"session code of kind 01", "/?session=010000000042", kErrorInvalidParameter, false, "", nullptr},
        {"item of 9", "/?session=" + code + "&id=100000000", kErrorInvalidParameter, false, "", nullptr},
        {"item of 10", "/?session=" + code + "&id=1000000002", 0, true, "1000000002", nullptr},
        {"item of 11", "/?session=" + code + "&id=10000000020", kErrorInvalidParameter, false, "", nullptr},
        {"unknown rsa key", "/?session=" + code + "&rsa_make=3", kErrorInvalidParameter, false, "", nullptr},
        {"sign-in alone", "/?session=" + code, 0, true, "", nullptr},
        {"sign-in, then a vault", "/" + kA + "?session=" + code, 0, true, "", nullptr},
        {"failed vault", "/" + kMissing + "?session=" + code, kErrorFileNotFound, true, "", nullptr},
        {"folder link signs in and stays", "/" + kA, 0, true, "", kA.c_str()},
        {"token link signs in and stays", "", 0, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has to start without a session. Otherwise the token link in the last row would
        // be answered by the session that the folder link before it leaves open, and no sign-in
        // would be recorded.
        client_->vaultClient.Logout();
        signIns_.clear();
        const size_t opens = Opens();
        EXPECT_EQ(Run(Link(c.rest)), c.result);
        // Stops the test on a wrong count, because signIns_[0] is read next.
        ASSERT_EQ(signIns_.size(), c.signIn ? 1u : 0u);
        if (c.signIn) {
            EXPECT_EQ(signIns_[0].itemId, c.itemId);
            // A link without a session value, such as the plain folder link, must reach the
            // sign-in with an empty code.
            EXPECT_EQ(signIns_[0].sessionCode, c.rest.find("session=") != std::string::npos ? code : "");
        }
        // The expectation comes from the link text: a row that names kA or kMissing must send an
        // open command, even when the open then fails. Rows refused for a malformed value name no
        // vault and must send none.
        const bool opened =
            c.rest.find(kA) != std::string::npos || c.rest.find(kMissing) != std::string::npos;
        EXPECT_EQ(Opens() > opens, opened);
        const VaultClientStatus status = Session();
        if (c.openVault) {
            EXPECT_EQ(status.authenticated, 1) << "kinds 1 and 2 keep the session";
            EXPECT_EQ(status.open_vault_id, c.openVault);
        } else {
            EXPECT_EQ(status.authenticated, 0) << "a session link logs out";
        }
    }
    // ProcessVaultLink hands these failures back as codes only; showing them is left to its
    // caller.
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

// The sign-in runs before the path is judged, so one sign-in is recorded although "Reports" is no
// vault identifier. The result is kCancelledByUser because the box has already told the user.
TEST_F(Dispatcher, VaultByNameIsNotFound) {
    // The answer has to be queued before the link runs, since the box opens inside that call.
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(Run(Link("/Reports?session=" + kSessionCode)), kCancelledByUser);
    ASSERT_EQ(signIns_.size(), 1u);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Vault Not Found");
    EXPECT_EQ(
        box.message,
        "The requested vault identifier could not be found. URLs that specify a vault by name are no longer "
        "supported. Please verify that the path you are accessing uses a valid vault identifier and try "
        "again.");
    EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
}

// A link the user set going: a failure that no box has told goes to the
// error reporter once; one that was told, or a success, adds nothing.
TEST_F(Dispatcher, AUserLinksUntoldFailureIsReportedOnce) {
    const std::string code = kSessionCode;
    const struct {
        const char* name;
        std::string rest;
        int result;
        const char* caption;  // of the one box, or null for none
        // Null leaves both the text and the style of the box unchecked.
        const char* message;
    } cases[] = {
        {"vault not opened after the sign-in", "/" + kMissing + "?session=" + code, kCancelledByUser,
         "Operation Failed", "Failed to open the vault. The system cannot find the file specified.\n"},
        {"malformed session", "/?session=02000000004", kCancelledByUser, "Operation Failed",
         "Failed to sign in to the server. One or more parameters are incorrect."},
        {"vault by name: its own box alone", "/Reports?session=" + code, kCancelledByUser, "Vault Not Found",
         nullptr},
        {"success", "/?session=" + code, 0, nullptr, nullptr},
        {"no known query key", "/?name=x", 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client_->vaultClient.Logout();
        // The list of shown boxes grows over the rows, so each row looks at the difference.
        const size_t before = Guikit::ShownMessageBoxes().size();
        if (c.caption) Guikit::ScriptMessageBoxes({wxOK});
        // The malformed session value that ProcessVaultLink answers with kErrorInvalidParameter
        // comes back as kCancelledByUser here, because its failure has been shown by then.
        EXPECT_EQ(ProcessUserLink(*client_, Link(c.rest)), c.result);
        const std::vector<MessageBoxRequest>& boxes = Guikit::ShownMessageBoxes();
        ASSERT_EQ(boxes.size() - before, c.caption ? 1u : 0u);
        // Without a box in this row, boxes.back() would be the one from an earlier row.
        if (!c.caption) continue;
        EXPECT_EQ(boxes.back().caption, c.caption);
        if (c.message) {
            EXPECT_EQ(boxes.back().message, c.message);
            EXPECT_EQ(boxes.back().style, wxOK | wxICON_ERROR);
        }
    }
}

// One session is carried through the whole test, so the steps depend on their order: the first
// link signs in and opens kA, the next ones reuse that session, and the failed open at the end
// closes it. The sign-in count stays at 1 throughout.
TEST_F(Dispatcher, OpenSessionAnswersAtOnceOpensAnotherVaultAndLogsOutAfterAFailedOpen) {
    ASSERT_EQ(Run(Link("/" + kA)), 0);
    ASSERT_EQ(signIns_.size(), 1u);

    // The same vault again: nothing is sent, nothing shown.
    const size_t requests = server_.Requests().size();
    // The folder part behind the vault identifier does not make it another vault, so the open one
    // still answers the link.
    EXPECT_EQ(Run(Link("/" + kA + "/sub/folder")), 0);
    EXPECT_EQ(Run(Link("")), 0) << "a token link to the same server";
    EXPECT_EQ(server_.Requests().size(), requests);

    // Another vault of the same server opens without a sign-in.
    const size_t opens = Opens();
    EXPECT_EQ(Run(Link("/" + kB)), 0);
    EXPECT_GT(Opens(), opens);
    EXPECT_EQ(Session().open_vault_id, kB);
    EXPECT_EQ(signIns_.size(), 1u);

    // A vault the server does not know: its code, and the session is closed.
    EXPECT_EQ(Run(Link("/" + kMissing)), kErrorFileNotFound);
    EXPECT_EQ(Session().authenticated, 0);
    EXPECT_EQ(Session().connected, 0);
    EXPECT_EQ(signIns_.size(), 1u);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

// The refusal applies to vaults and not to signing in: the token link succeeds first, then the
// folder link is stopped on the same session before an open command is sent.
TEST_F(Dispatcher, CloudStorageDisabledInHardwareOpensNoVault) {
    ManagementInfo management;
    management.modelCode = 0x08;
    SetUpUserToken(management);
    ASSERT_EQ(Run(Link("")), 0);
    ASSERT_EQ(signIns_.size(), 1u);
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(Run(Link("/" + kA)), kCancelledByUser);
    EXPECT_EQ(Opens(), 0u);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Feature Not Supported");
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
              "This USB token cannot be used to encrypt cloud storage because the feature is disabled in "
              "hardware.");
}

// The callback gets its client through a context pointer. A null context is refused even with a
// well-formed link, and the client must have registered itself as the context.
TEST_F(Dispatcher, LinkRequestCallback) {
    EXPECT_EQ(OnVaultLinkRequest(nullptr, Link("/?session=" + kSessionCode)), kErrorInvalidParameter);
    EXPECT_EQ(client_->linkRequest.context, client_.get());
    // The pointer is called on the next line, so a wrong one has to end the test here.
    ASSERT_EQ(client_->linkRequest.function, &OnVaultLinkRequest);
    EXPECT_EQ(client_->linkRequest.function(client_->linkRequest.context, Link("/?session=01")),
              kErrorInvalidParameter);
}

// The cached sign-in needs a server that knows soft tokens.
class CachedSignIn : public TokenClientTest {
protected:
    // The order matters: the vault is installed before the server starts, the port is read after
    // that, and the soft token must exist before it can log in. That login is what fills the
    // credential cache the tests rely on.
    void SetUp() override {
        TokenClientTest::SetUp();
        Testkit::VaultServerItems::Vault vault;
        vault.key_mode = 1;
        soft_items_.AddVault(kVaultA, vault);
        soft_items_.Install(soft_server_);
        ASSERT_TRUE(soft_server_.Start());
        ASSERT_EQ(client_->vaultClient.CreateSoftToken("localhost", soft_server_.Port(), kSoft, 7, "ann",
                                                       "correct horse 7", "Laptop", false),
                  0);
        ASSERT_EQ(client_->vaultClient.Connect("localhost", soft_server_.Port(), 5000), 0);
        ASSERT_EQ(client_->vaultClient.LoginWithSoftToken(kSoft, "correct horse 7", ""), 0);
        // Signed in, then the connection was reset: the cached credentials stay.
        client_->vaultClient.Disconnect();
        // The link names a vault but has no session value, so a successful run leaves the session
        // signed in with kVaultA open.
        link_ = ParseVaultLink("vnv://localhost:" + std::to_string(soft_server_.Port()) + "/" + kA);
    }

    static inline const TokenId kSoft{{0xF1, 0x00, 0x00, 0x00, 0x2A}};
    // Has to be declared before soft_logins_, whose initializer takes this server; members are
    // built in declaration order.
    Testkit::VaultTestServer soft_server_{{}};
    Testkit::LoginService soft_logins_{soft_server_};
    Testkit::VaultServerItems soft_items_;
    VaultLink link_;
};

// The empty sign-in list shows that the ordinary sign-in was not run, and the session token shows
// that the cached soft token was used instead.
TEST_F(CachedSignIn, NoTokenPluggedInSignsInWithTheCachedCredentials) {
    EXPECT_EQ(client_->ProcessVaultLink(link_), 0);
    EXPECT_TRUE(signIns_.empty());
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    const VaultClientStatus status = client_->vaultClient.GetSessionInfo();
    EXPECT_EQ(status.authenticated, 1);
    EXPECT_EQ(status.session_token, kSoft);
    EXPECT_EQ(status.open_vault_id, FormatVaultId(kVaultA));
}

TEST_F(CachedSignIn, FailedCachedSignInRunsTheSignInWithoutLoggingOut) {
    // The server no longer knows the soft token, so the cached credentials are still there but
    // fail when used.
    soft_logins_.ForgetSoftToken(kSoft);
    signInSucceeds_ = false;
    // Looks into the cache while the sign-in is running, the moment at which an earlier logout
    // would show as missing credentials.
    onSignIn_ = [this] {
        TokenId id;
        Platform::SecureBytes phrase;
        EXPECT_EQ(client_->vaultClient.FetchCachedCredentials(id, phrase), 0)
            << "no logout before the sign-in";
    };
    EXPECT_EQ(client_->ProcessVaultLink(link_), kCancelledByUser);
    EXPECT_EQ(signIns_.size(), 1u);
}

TEST_F(CachedSignIn, APluggedInTokenSkipsTheCachedSignIn) {
    SetUpUserToken();
    PlugUserToken();
    ASSERT_EQ(client_->token.SelectFirstOfKind(0), 0);
    // Tells the two paths apart: the cached credentials still work here and would give 0, while
    // the ordinary sign-in now ends in kCancelledByUser.
    signInSucceeds_ = false;
    EXPECT_EQ(client_->ProcessVaultLink(link_), kCancelledByUser);
    EXPECT_EQ(signIns_.size(), 1u);
}

}  // namespace
}  // namespace Varnock
