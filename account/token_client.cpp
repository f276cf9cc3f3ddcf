/*
 * Ties one vault client to one window host, so that server texts raised by the client pass through
 * the host's message sink to the window set last. Construction wires the sink with no window yet,
 * SetParentWindow aims it, and destruction unhooks it before the host is freed.
 */
#include "account/token_client.h"

#include "dialogs/dlgkit/library_bracket.h"
#include "account/minidriver_policy.h"
#include "account/server_message.h"

namespace Varnock {

LinkRequestFunction DefaultLinkRequestFunction = nullptr;

TokenClient::TokenClient(void*) : windowHost(std::make_unique<WindowHost>()) {
    windowHost->messageSink = {nullptr, &ShowServerMessageSink};
    vaultClient.message_sink = &windowHost->messageSink;
    linkRequest = {this, DefaultLinkRequestFunction};
    InitMinidriverEventLog();
}

TokenClient::~TokenClient() {
    if (windowHost) {
        Dlgkit::DialogLibraryBracket bracket;
        // The vault client is a member and outlives this body, so its pointer into the host must
        // go first.
        vaultClient.message_sink = nullptr;
        windowHost->parentWindow = nullptr;
        windowHost->messageSink.user_data = nullptr;
        windowHost->dialogParent = nullptr;
        windowHost.reset();
    }
}

void TokenClient::SetParentWindow(wxWindow* parent) {
    Dlgkit::DialogLibraryBracket bracket;
    windowHost->parentWindow = parent;
    windowHost->messageSink.user_data = parent;
    windowHost->dialogParent = parent;
}

}  // namespace Varnock
