// Where the token client interface's dialogs and boxes go.
#pragma once

#include "account/token_client.h"

class wxWindow;

namespace Varnock {

// The parent of the token client's dialogs and message boxes (none before the
// host sets one).
inline wxWindow* DialogParentOf(const TokenClient& client) {
    return client.windowHost ? client.windowHost->dialogParent : nullptr;
}

}  // namespace Varnock
