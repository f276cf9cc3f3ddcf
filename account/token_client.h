// The token client object: one vault client, one token handle and one window
// host, through which a host application reaches the whole token client.
//
// The host's window is a wx window of this process: it parents the token
// client's dialogs and owns its message boxes. It is neither wrapped nor
// re-parented and never deleted here; the host keeps it alive while it is set.
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/secure_memory.h"
#include "token/handle/token_handle.h"
#include "vault/callbacks.h"
#include "vault/vault_client.h"
#include "vault/vault_link.h"

class wxWindow;

namespace Varnock {

// Where a token client's dialogs and server texts go.
struct WindowHost {
    wxWindow* dialogParent = nullptr;  // parent of the token client's dialogs
    wxWindow* parentWindow = nullptr;  // owner of its message boxes and sign-in dialogs
    // Shows server texts over parentWindow (user data = parentWindow).
    MessageSink messageSink;
};

// A link request handed back to the token client interface.
using LinkRequestFunction = int (*)(void* context, const VaultLink& link);
// Filled by the token client interface at start-up; every token client built
// afterwards keeps it with itself as context. Nothing calls through it.
extern LinkRequestFunction DefaultLinkRequestFunction;

class TokenClient {
public:
    // The argument is not read.
    explicit TokenClient(void* unused = nullptr);
    ~TokenClient();
    TokenClient(const TokenClient&) = delete;
    TokenClient& operator=(const TokenClient&) = delete;

    // Makes `parent` the parent of the token client's dialogs and the owner of
    // its server messages; null drops the previous one.
    void SetParentWindow(wxWindow* parent);

    // The secure sign-in over the parent window for a session link: 0 when
    // the vault client signed in, else 0x8010006E (any failure was shown).
    // `groupIdText` is the link's "&id=" value (a token identifier or empty),
    // `sessionCode` goes with the login.
    int RunWebAuthDialog(const VaultLink& link, const std::string& groupIdText, const std::string& sessionCode);
    // The PIN personalization dialog for the selected token over `owner`
    // (null: the parent window); `pin` receives the new PIN. 0 done, 2 no
    // token, 0x8010006E cancelled.
    int RunPersonalizePinDialog(Platform::SecureString& pin, bool pinExpired, wxWindow* owner = nullptr);

    // --- The token client interface's flows (defined in client/) ----------
    // Every flow that can show a dialog runs inside the dialog library's
    // bracket. Results: 0, a status code, or 0x8010006E when the user
    // cancelled or the failure was already shown.

    // The dispatcher of vnv:// links: reuses or opens the session, signs in,
    // opens the link's vault; 87 for a malformed session link.
    int ProcessVaultLink(const VaultLink& link);
    // The properties dialog that suits the item's type (a vault, a token or
    // group), after the session for the server (and a vault's own) is open:
    // 0 when it ended with OK, else 0x8010006E. `tab` is the page shown first.
    int ShowItemProperties(const std::string& host, int port, const VaultItem& item, int tab);
    // Shows "Failed to " + operation (UTF-8) + ". " + the reason for `code`
    // (nothing for 0 and 0x8010006E); returns `code`.
    int ReportError(const std::string& operation, int code);
    // The token's verification rights for a flow (1 PIN, 4 answer, plus the
    // token's security level), through the PIN prompt when not held: 0 when
    // held, 16 otherwise. anyToken: any token of the kind, else the one now
    // selected.
    int UnlockToken(uint8_t rights, int kindFilter, bool anyToken);
    // UnlockToken's two steps. The selected token passes the kind filter and
    // the cached credentials hold the rights: reads the token, shows nothing
    // (so it may run on a worker while the windows keep painting).
    bool CredentialsHold(uint8_t rights, int kindFilter);
    // The PIN prompt for those rights: 0 when held, 16 otherwise.
    int UnlockThroughPrompt(uint8_t rights, int kindFilter, bool anyToken);
    // A server's request (0 generate, 1 import, 2 renew) to put an RSA key
    // pair and certificate into PIV slot `slot` (0 to 23) of the token
    // connected here, with the token's own rights or through its registered
    // Master: 0, 31 (no token or no such slot), 5 (the token's rights cannot
    // be had), 0x8010006E, or the server exchange's result. Needs no window:
    // its boxes go over the parent window, if any.
    int WriteRemoteCertificate(int type, int slot, const std::string& sessionCode);
    // Shows the certificate of a slot's stored bytes in the certificate
    // viewer over the parent window; bytes without a certificate show nothing.
    void ViewCertificate(std::vector<uint8_t> bytes);
    // The new-policy editor for the server: 0 when it ended with OK (the
    // entered name then replaces `name`), else 0x8010006E. `id`: a token to
    // duplicate (with `duplicate`), a group to distribute, or empty.
    int ShowPolicyEditor(const std::string& host, int port, std::string& name, const std::string& id,
                         bool duplicate);
    // The Master's remote management history: 0 once shown, else 0x8010006E.
    int ShowManagementLogs(const std::string& host, int port);
    // Brings the selected token into use: a PIN change for a personalized
    // token without questions, else the personalization wizard (a new token
    // is first asked about its registration). 0 personalized or PIN changed,
    // 16 ended without personalizing, -2 no token, else the write's failure
    // code (already shown).
    int PersonalizeToken();
    // The Master operations loop: the menu for a negative index, else that
    // operation at once (0 register, 1 duplicate, 2 modify, 3 clear, 4
    // groups, 5 smart cards). The Master's credentials are forgotten at the
    // end, except after a saved group list.
    void RunMasterOperations(int operation);
    // The remote manager for the server (it connects by itself), logged out
    // afterwards: 0 when it ended with OK, else 0x8010006E.
    int RunRemoteManager(const std::string& host, int port);
    // A screen link ("ui="): writes the request's line to standard output,
    // opens the session for the link's server, then runs the screen the index
    // names. 87 for another kind of link or an index outside 0-14, 123 for an
    // item screen (10-12) without an id, 2 when the server lists no such item,
    // else the session step's or the screen's result.
    int ShowScreenFromUrl(const VaultLink& link);

    VaultClient vaultClient;  // its message sink aims at the window host's
    Token token;
    std::unique_ptr<WindowHost> windowHost;  // owned
    struct {
        void* context = nullptr;
        LinkRequestFunction function = nullptr;
    } linkRequest;

private:
    // Steps of the dispatcher.
    int SignInForLink(const VaultLink& link);
    int OpenLinkVault(const std::string& vaultId);
};

}  // namespace Varnock
