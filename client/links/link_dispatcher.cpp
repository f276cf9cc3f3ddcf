// The link dispatcher: a parsed vnv:// link becomes work on the token
// client's vault session.
#include <wx/string.h>

#include "dialogs/dlgkit/library_bracket.h"
#include "client/links/change_soft_token_dialog.h"
#include "client/error_texts.h"
#include "client/links/link_failure.h"
#include "client/policy/policy_request_dialog.h"
#include "client/links/remote_key_job.h"
#include "client/links/session_value.h"
#include "client/links/sign_in_step.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "dialogs/message_box/message_box.h"
#include "token/handle/token_handle.h"
#include "vault/items/item_ids.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// Kept short because a failed attempt with cached credentials only falls through to the ordinary
// sign-in.
constexpr int kCachedConnectTimeoutMs = 3000;
constexpr uint32_t kFeatureMasterModify = 0x02;
constexpr uint32_t kFeatureCloudEncryption = 0x08;

// Every token client built from now on keeps the dispatcher as its
// link-request callback.
const bool linkRequestInstalled = [] {
    // The assignment happens as a side effect of initializing the constant, during static
    // initialization. The bool exists only to give that initialization something to set, and
    // ProcessVaultLink names it to keep it referenced.
    DefaultLinkRequestFunction = &OnVaultLinkRequest;
    return true;
}();

// Link kinds that do not reuse an open session: ProcessVaultLink logs out before it handles them.
// A screen link passes through twice, since ShowScreenFromUrl calls back with kVaultLinkToken.
// That kind is not listed here and ends in the sign-in, so the recursion goes no deeper.
bool StartsSession(int kind) {
    return kind == kVaultLinkPolicy || kind == kVaultLinkSession || kind == kVaultLinkSoftToken ||
           kind == kVaultLinkScreen;
}

// A policy link: the policy request, unless the token's hardware refuses a
// Master's changes.
int RequestPolicy(TokenClient& client, const VaultLink& link) {
    wxWindow* const parent = DialogParentOf(client);
    if (int rc = CheckFeatureEnabled(client.token.GetInfo(0), kFeatureMasterModify, parent, false); rc != 0)
        return rc;
    // The dialog takes a pointer to a link it may change, so it gets a copy and the caller's const
    // link stays as it is.
    VaultLink policyLink = link;
    wxPolicyRequest dialog(parent, &policyLink, &client);
    if (dialog.ShowModal() == wxID_OK) return 0;
    // A request that failed without a box: the caller tells it.
    return dialog.UntoldFailure() != 0 ? dialog.UntoldFailure() : kCancelledByUser;
}

}  // namespace

// `context` must point to a TokenClient: the static_cast cannot check that, and only null is
// refused.
int OnVaultLinkRequest(void* context, const VaultLink& link) {
    if (context == nullptr) return kErrorInvalidParameter;
    return static_cast<TokenClient*>(context)->ProcessVaultLink(link);
}

// Runs the link and also reports what the flow left untold. For example, when a link with a
// segment fails to open its vault with code 5, this reports "open the vault" and returns
// kCancelledByUser, so that callers do not tell it again.
int ProcessUserLink(TokenClient& client, const VaultLink& link) {
    const int rc = client.ProcessVaultLink(link);
    const std::optional<std::string> operation = UntoldLinkFailure(link, rc);
    if (!operation) return rc;
    client.ReportError(*operation, rc);
    return kCancelledByUser;
}

// First decides how much of the current session survives. A session for another host or port is
// logged out, a signed-in one for the same server is reused, and without a token the cached
// credentials are tried. Whatever these paths do not settle reaches the switch at the end.
int TokenClient::ProcessVaultLink(const VaultLink& link) {
    (void)linkRequestInstalled;
    if (link.kind == kVaultLinkNone) return 0;

    if (StartsSession(link.kind)) {
        vaultClient.Logout();
    } else {
        const VaultClientStatus status = vaultClient.GetSessionInfo();
        if (status.server_host != link.host || status.server_port != link.port) {
            vaultClient.Logout();
        } else if (status.connected && status.authenticated) {
            // With vault A open, a link to A or to no vault is already satisfied; a link to B goes
            // on to open B in the same session.
            if (link.segment.empty() || link.segment == status.open_vault_id) return 0;
            Dlgkit::DialogLibraryBracket bracket;
            return OpenLinkVault(link.segment);
        } else if (IsNullTokenId(token.GetInfo(0).appletId)) {
            // No token plugged in: the credentials cached by an earlier
            // sign-in may still be good. A failure falls through to the
            // sign-in, without logging out.
            TokenVaultAccess access(token);
            // Each step runs only if the one before it returned 0, and an existing connection is
            // not made again.
            int rc =
                status.connected ? 0 : vaultClient.Connect(link.host, link.port, kCachedConnectTimeoutMs);
            if (rc == 0) rc = vaultClient.LoginWithCachedCredentials();
            if (rc == 0 && !link.segment.empty()) rc = vaultClient.OpenVault(access, link.segment);
            if (rc == 0) return 0;
        }
    }

    Dlgkit::DialogLibraryBracket bracket;
    switch (link.kind) {
        case kVaultLinkSoftToken: {
            wxChangeSoftToken dialog(DialogParentOf(*this), this);
            return dialog.HandleRemoteRequest(link);
        }
        case kVaultLinkPolicy:
            return RequestPolicy(*this, link);
        case kVaultLinkScreen:
            return ShowScreenFromUrl(link);
        default:
            return SignInForLink(link);
    }
}

// The order matters: the value is parsed and the consent to a key job is taken before the sign-in,
// so a malformed or declined request never signs in. A key job ends the method, and the link's
// segment is then not looked at.
int TokenClient::SignInForLink(const VaultLink& link) {
    SessionRequest request;
    if (link.kind == kVaultLinkSession) {
        request = ParseSessionValue(link.value);
        // A key job's only failure here is its slot number.
        if (request.result != 0 && request.keyOperation != kNoKeyRequest) return TellUnknownKeySlot(*this);
        if (request.result != 0) return request.result;
        if (request.keyOperation != kNoKeyRequest) {
            if (int rc = ConfirmKeyRequest(*this, request.keyOperation); rc != 0) return rc;
        }
    }
    if (int rc = RunSignInStep(*this, link, request.itemId, request.sessionCode); rc != 0) return rc;
    if (request.keyOperation != kNoKeyRequest) return RunRemoteKeyJob(*this, request);

    if (link.segment.empty()) {
        // A session link without a vault needs only the sign-in itself, so it is logged out again;
        // other kinds keep the session for later links.
        if (link.kind == kVaultLinkSession) vaultClient.Logout();
        return 0;
    }
    if (IsVaultIdText(link.segment)) {
        const int rc = OpenLinkVault(link.segment);
        if (rc == 0 && link.kind == kVaultLinkSession) vaultClient.Logout();
        return rc;
    }
    ShowMessageBox(
        "The requested vault identifier could not be found. URLs that specify a vault by name are no longer "
        "supported. Please verify that the path you are accessing uses a valid vault identifier and try "
        "again.",
        "Vault Not Found", wxOK | wxICON_EXCLAMATION, DialogParentOf(*this));
    return kCancelledByUser;
}

int TokenClient::OpenLinkVault(const std::string& vaultId) {
    if (int rc = CheckFeatureEnabled(token.GetInfo(0), kFeatureCloudEncryption, DialogParentOf(*this), false);
        rc != 0)
        return rc;
    TokenVaultAccess access(token);
    const int rc = vaultClient.OpenVault(access, vaultId);
    // A failed opening also ends the session, so the next link to this server does not find it
    // signed in.
    if (rc != 0) vaultClient.Logout();
    return rc;
}

}  // namespace Varnock
