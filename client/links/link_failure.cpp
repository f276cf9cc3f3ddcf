/*
 * Decides by code first and link kind second whether a finished flow still needs a report. Codes
 * that need none drop out early, and the rest get a phrase for the operation. Only the soft-token
 * case reads the link's value.
 */
#include "client/links/link_failure.h"

#include "client/links/screen_value.h"
#include "client/links/soft_token_value.h"
#include "vault/status.h"

namespace Varnock {

std::optional<std::string> UntoldLinkFailure(const VaultLink& link, int code) {
    if (code == 0 || code == kCancelledByUser) return std::nullopt;
    switch (link.kind) {
        case kVaultLinkNone:
            return std::nullopt;
        case kVaultLinkPolicy:
            return "request the management policy";
        case kVaultLinkSoftToken:
            // Parsed again just for the mode, which picks the phrase. When the store decides, the
            // link alone cannot tell whether it was a create or a reset, so the wording names
            // both.
            switch (ParseSoftTokenValue(link.value).mode) {
                case kSoftTokenResetRequired:
                    return "reset the Soft-Token PIN";
                case kSoftTokenCreateRequired:
                    return "create the Soft-Token";
                case kSoftTokenStoreDecides:
                    break;
            }
            return "create or reset the Soft-Token";
        case kVaultLinkScreen:
            if (code == kErrorInvalidParameter || code == kErrorInvalidName || code == kErrorFileNotFound)
                return std::nullopt;
            break;
        default:
            break;
    }
    // What is left of the sign-in path (and of a screen's session step): the
    // link's vault, or the sign-in itself.
    return link.segment.empty() ? "sign in to the server" : "open the vault";
}

}  // namespace Varnock
