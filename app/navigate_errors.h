// A failed page load, as the main window reacts to it. WebKit reports a
// GError; the window's rules speak of the three statuses that tell "no
// connection" and "bad certificate" apart from everything else.
#pragma once

#include <cstdint>
#include <string_view>

namespace App {

inline constexpr uint32_t kStatusCannotConnect = 0x800C0004;
inline constexpr uint32_t kStatusResourceNotFound = 0x800C0005;
inline constexpr uint32_t kStatusInvalidCertificate = 0x800C0019;
// Any other failure (a cancelled load, an unknown scheme ...).
inline constexpr uint32_t kStatusOtherFailure = 0x800C0008;

// Maps a load-failed GError (its domain's quark text and its code): the
// network library's "cannot resolve" (2) and "cannot connect" (4), and every
// TLS error.
uint32_t NavigateErrorStatus(std::string_view error_domain, int error_code);

enum class NavigateErrorAction {
    kNothing,        // the browser shows its own page
    kConnectFailed,  // "Failed to Connect", then sign-out
    kSilentSignOut,  // a certificate that is not valid
};

NavigateErrorAction ClassifyNavigateError(std::wstring_view url, uint32_t status);

}  // namespace App
