// Unlocking a token for a flow: the rights the flow and the token's security
// level need, at once when the cached credentials hold them, else through the
// PIN prompt.
#include "dialogs/dlgkit/library_bracket.h"
#include "client/prompt/prompt_rules.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "client/prompt/usb_portal_prompt.h"
#include "token/handle/token_handle.h"

namespace Varnock {

int TokenClient::UnlockToken(uint8_t rights, int kindFilter, bool anyToken) {
    if (CredentialsHold(rights, kindFilter)) return 0;
    return UnlockThroughPrompt(rights, kindFilter, anyToken);
}

bool TokenClient::CredentialsHold(uint8_t rights, int kindFilter) {
    const TokenInfo info = token.GetInfo(kInfoBasic);
    if (!info.valid || !KindPassesFilter(info.kind, kindFilter)) return false;
    TokenSession session(token, static_cast<uint8_t>(info.securityLevel | rights));
    return session.Result() == 0;
}

int TokenClient::UnlockThroughPrompt(uint8_t rights, int kindFilter, bool anyToken) {
    Dlgkit::DialogLibraryBracket bracket;
    VaultLink link;
    link.hardware_session = 1;
    int result;
    {
        wxUsbPortalPrompt prompt(DialogParentOf(*this), link, this, rights, kindFilter, anyToken);
        result = prompt.ShowModal();
    }
    if (result == wxID_OK) return 0;
    // Personalize Now: the flow leaves the token locked whatever it did.
    if (result == wxUsbPortalPrompt::kPersonalizeNow) PersonalizeToken();
    return kTokenStaysLocked;
}

}  // namespace Varnock
