/*
 * Two stateless steps turn a failed load into a reaction: the first reduces the error's domain and
 * code to a status, the second picks the action from that status and the address.
 */
#include "app/navigate_errors.h"

namespace App {

uint32_t NavigateErrorStatus(std::string_view error_domain, int error_code) {
    // libsoup 2 names its HTTP error quark with underscores; accept both forms.
    if (error_domain == "soup_http_error_quark" || error_domain == "soup-http-error-quark") {
        if (error_code == 2) return kStatusResourceNotFound;  // cannot resolve
        if (error_code == 4) return kStatusCannotConnect;     // cannot connect
        return kStatusOtherFailure;
    }
    if (error_domain == "g-tls-error-quark") return kStatusInvalidCertificate;
    return kStatusOtherFailure;
}

NavigateErrorAction ClassifyNavigateError(std::wstring_view url, uint32_t status) {
    // Tested before the status, so a failed load of the blank page never leads to a sign-out,
    // whatever the status.
    if (url == L"about:blank") return NavigateErrorAction::kNothing;
    if (status == kStatusCannotConnect || status == kStatusResourceNotFound) {
        return NavigateErrorAction::kConnectFailed;
    }
    if (status == kStatusInvalidCertificate) return NavigateErrorAction::kSilentSignOut;
    return NavigateErrorAction::kNothing;
}

}  // namespace App
