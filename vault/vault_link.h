// vnv:// links: how web pages and the server hand work to the token client.
// A link names a server and a token, a vault folder or a management policy,
// and its query may name a session, a soft token, a synchronisation, a search
// or a screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Varnock {

enum VaultLinkKind : int32_t {
    kVaultLinkNone = 0,       // not a vault link, or a query nobody knows: value = the query
    kVaultLinkToken = 1,      // value = token identifier text, or empty
    kVaultLinkFolder = 2,     // segment and rest hold the path
    kVaultLinkPolicy = 3,     // value = policy identifier text beginning "03", or empty
    kVaultLinkSession = 4,    // session=, hw_session=, soft_session=
    kVaultLinkSync = 5,       // sync=
    kVaultLinkSearch = 6,     // search=
    kVaultLinkSoftToken = 7,  // softtoken=
    kVaultLinkScreen = 8      // ui=
};

inline constexpr int32_t kVaultLinkDefaultPort = 443;

struct VaultLink {
    int32_t kind = kVaultLinkNone;
    std::string host;
    int32_t port = 0;              // 443 when a vault link names none
    std::string segment;           // first element of a folder path
    std::string rest;              // the path after the segment, beginning "/"; empty when nothing follows
    uint8_t hardware_session = 0;  // a session only with the USB token
    uint8_t soft_session = 0;      // a session only with a soft token
    std::string value;
};

// Never fails: text that is not a vault link gives the empty link (kind 0,
// port 0). A page can send any link, so a link whose host is not a host name,
// whose port is not 1-65535, or whose path holds control bytes or "." or ".."
// elements is refused the same way.
VaultLink ParseVaultLink(std::string_view text);

}  // namespace Varnock
