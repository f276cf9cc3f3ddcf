// The token client interface: what `vnv://` links set going. The flows are
// operations of Varnock::TokenClient (declared with it, defined here); this
// header adds the free functions they share.
#pragma once

#include <cstdint>
#include <string>

#include "account/token_client.h"
#include "token/token_info.h"

class wxWindow;

// The PIN prompt's banner (XPM, 413 x 89), set by the main window when it
// starts; none by default.
extern const char* const* PortalPromptBanner;

namespace Varnock {

// The link-request form of the dispatcher: 87 without a context (a
// TokenClient), else its ProcessVaultLink.
int OnVaultLinkRequest(void* context, const VaultLink& link);

// A link the user set going (a page's, or the token sign-in's): the
// dispatcher, and then the error reporter for a failure that no box has told
// yet. 0; 0x8010006E once the failure was shown or the user cancelled; a
// screen link's malformed request (87, 123, 2) comes back untold, for the
// page to answer.
int ProcessUserLink(TokenClient& client, const VaultLink& link);

// Refuses an operation that the token's hardware has switched off: 0 when
// none of `bits` is disabled; 50 when one is and `quiet` is set; otherwise
// the message is shown over `parent` and the answer is 0x8010006E. Called
// inside a dialog-library bracket.
int CheckFeatureEnabled(const TokenInfo& info, uint32_t bits, wxWindow* parent, bool quiet);

// Shows why a PIN or answer check failed (nothing for 0); `word` names the
// secret ("PIN" or "password").
void ReportPinFailure(wxWindow* parent, int code, int triesLeft, const std::wstring& word);

}  // namespace Varnock
