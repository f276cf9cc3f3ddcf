// The token client object: one vault client, one token handle and one window
// host, through which a host application reaches the whole token client.
//
// The host's window is a wx window of this process: it parents the token
// client's dialogs and owns its message boxes. It is neither wrapped nor
// re-parented and never deleted here; the host keeps it alive while it is set.
// Everything here runs on the user-interface thread.
#pragma once

#include <memory>

#include "token/token_handle.h"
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

    VaultClient vaultClient;  // its message sink aims at the window host's
    Token token;
    std::unique_ptr<WindowHost> windowHost;  // owned
    struct {
        void* context = nullptr;
        LinkRequestFunction function = nullptr;
    } linkRequest;
};

}  // namespace Varnock
