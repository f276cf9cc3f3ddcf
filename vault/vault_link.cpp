/*
 * Turns the text of a link into a VaultLink, or into a default one when the scheme, host, port or
 * path is refused. Percent escapes are decoded before the text is split, so "%2F" and "%3F"
 * separate parts just like "/" and "?". The path first decides the kind; a query that is not empty
 * then replaces kind and value, while the segment and rest taken from a folder path stay.
 */
#include "vault/vault_link.h"

#include "vault/net/host_check.h"
#include "vault/no_case.h"

namespace Varnock {
namespace {

constexpr std::string_view kScheme = "vnv://";
// Length of "/" plus a token identifier text ("/01-02-03-04-05").
constexpr size_t kTokenPathLength = 15;
constexpr size_t kTokenTextLength = 14;
// Six two-character groups and five dashes, against five groups and four dashes in a token text.
constexpr size_t kPolicyTextLength = 17;

// What a query key does to the link's two session flags; Keep leaves both as they were.
enum class SessionFlags { Keep, HardwareIfAmpersand, Hardware, Soft, ClearHardware };

// Query keys, compared with regard to case, first match decides.
struct QueryKey {
    std::string_view prefix;
    VaultLinkKind kind;
    SessionFlags flags;
};
// No prefix here begins another, so the order is free; a new key that extends an existing one, "="
// included, would have to stand before it.
constexpr QueryKey kQueryKeys[] = {
    {"session=", kVaultLinkSession, SessionFlags::HardwareIfAmpersand},
    {"hw_session=", kVaultLinkSession, SessionFlags::Hardware},
    {"soft_session=", kVaultLinkSession, SessionFlags::Soft},
    {"softtoken=", kVaultLinkSoftToken, SessionFlags::ClearHardware},
    {"sync=", kVaultLinkSync, SessionFlags::Keep},
    {"search=", kVaultLinkSearch, SessionFlags::Keep},
    {"ui=", kVaultLinkScreen, SessionFlags::Keep},
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each "%" followed by two hexadecimal digits becomes the byte they name; a
// decoded "%" is not decoded again. A "%" with fewer than two characters
// behind it ends the decoding.
void PercentDecode(std::string& text) {
    size_t i = text.find('%');
    while (i != std::string::npos && text.size() >= i + 3) {
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high >= 0 && low >= 0) text.replace(i, 3, 1, static_cast<char>(high * 16 + low));
        // Searching on from i + 1 steps over the byte just written, so "%2541" ends as "%41". An
        // escape with a wrong digit stays as text and is stepped over the same way.
        i = text.find('%', i + 1);
    }
}

// The decimal digits at the start of text; -1 when there are none or the
// number leaves the port range.
long long LeadingPort(std::string_view text) {
    long long port = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        port = port * 10 + (c - '0');
        // Tested after each digit, so a long run of digits stops here well before port could
        // overflow.
        if (port > 65535) return -1;
        ++digits;
    }
    return digits == 0 ? -1 : port;
}

bool IsControlByte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20 without
    // the cast, refusing UTF-8 names.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A folder path reaches the server as a vault path: no control bytes, no
// "." or ".." elements.
bool IsSafePath(std::string_view path) {
    size_t start = 0;
    // With "<=" the empty element after a trailing slash is visited as well; start then becomes
    // size + 1 and ends the loop. Only whole elements count: "/a/.." is refused, "/a..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view element = path.substr(start, end - start);
        if (element == "." || element == "..") return false;
        for (char c : element) {
            if (IsControlByte(c)) return false;
        }
        start = end + 1;
    }
    return true;
}

// Step 8: a path of one token or policy identifier, or of a token identifier
// followed by a folder path (the identifier is dropped). Returns true when the
// link's kind and value were decided here.
bool ReadIdentifierPath(std::string& path, VaultLink& link) {
    // Each round returns or shortens the path, so the loop ends. After "/01-02-03-04-05/Docs" the
    // caller's path is "/Docs"; a second identifier behind the first is read in the next round and
    // wins.
    while (path.size() >= kTokenPathLength) {
        if (path[3] != '-' || path[6] != '-' || path[9] != '-' || path[12] != '-') return false;
        // 18 characters are the slash and a policy text; a 19th is dropped. A text that does not
        // start with "03" still makes a policy link, but with an empty value.
        if ((path.size() == 18 || path.size() == 19) && path[15] == '-') {
            link.value = path.substr(1, kPolicyTextLength);
            if (link.value.rfind("03", 0) != 0) link.value.clear();
            path.clear();
            link.kind = kVaultLinkPolicy;
            return true;
        }
        if (path.size() == kTokenPathLength) {
            link.value = path.substr(1, kTokenTextLength);
            link.kind = kVaultLinkToken;
            return true;
        }
        if (path[15] != '/') return false;
        // A lone trailing slash is cut off, so "/01-02-03-04-05/" becomes a plain token path in
        // the next round.
        path = path.size() == kTokenPathLength + 1 ? path.substr(0, kTokenPathLength)
                                                   : path.substr(kTokenPathLength);
    }
    return false;
}

// "//Docs/a/b" gives segment "Docs" and rest "/a/b"; "/Docs/" gives "Docs" and an empty rest. A
// path of slashes alone leaves both empty.
void ReadFolderPath(std::string path, VaultLink& link) {
    const size_t first = path.find_first_not_of('/');
    path = first == std::string::npos ? std::string() : path.substr(first);
    const size_t slash = path.find('/');
    link.segment = path.substr(0, slash);
    link.rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (link.rest == "/") link.rest.clear();
}

void ReadQuery(const std::string& query, VaultLink& link) {
    for (const QueryKey& key : kQueryKeys) {
        // The key must stand at the very start of the query, and a query shorter than the prefix
        // simply does not match.
        if (query.compare(0, key.prefix.size(), key.prefix) != 0) continue;
        link.kind = key.kind;
        link.value = query.substr(key.prefix.size());
        switch (key.flags) {
            case SessionFlags::Keep:
                break;
            case SessionFlags::HardwareIfAmpersand:
                // The value keeps everything behind the key, ampersands included: "session=ab&cd"
                // sets the flag and stores "ab&cd", "session=ab" clears it.
                link.hardware_session = link.value.find('&') != std::string::npos ? 1 : 0;
                break;
            case SessionFlags::Hardware:
                link.hardware_session = 1;
                break;
            case SessionFlags::Soft:
                link.hardware_session = 0;
                link.soft_session = 1;
                break;
            case SessionFlags::ClearHardware:
                link.hardware_session = 0;
                break;
        }
        return;
    }
    // An unknown key drops the kind the path gave and hands over the whole query as the value.
    link.kind = kVaultLinkNone;
    link.value = query;
}

}  // namespace

VaultLink ParseVaultLink(std::string_view input) {
    std::string text(input);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    PercentDecode(text);
    if (CompareNoCase(std::string_view(text).substr(0, kScheme.size()), kScheme) != 0) return VaultLink();

    VaultLink link;
    long long port = kVaultLinkDefaultPort;
    std::string host = text.substr(kScheme.size());
    std::string path;
    std::string query;
    const size_t split = host.find_first_of("/?");
    if (split != std::string::npos) {
        path = host.substr(split);
        host.resize(split);
        const size_t mark = path.find('?');
        if (mark != std::string::npos) {
            query = path.substr(mark + 1);
            path.resize(mark);
        }
        if (path == "/") path.clear();
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port = LeadingPort(std::string_view(host).substr(colon + 1));
        host.resize(colon);
    }
    // The path is checked in decoded form, so "/a/%2E%2E/b" is refused like "/a/../b".
    if (!IsValidHostName(host) || !IsValidPort(port) || !IsSafePath(path)) return VaultLink();
    link.host = host;
    link.port = static_cast<int32_t>(port);

    if (path.empty()) {
        link.kind = kVaultLinkToken;
    } else {
        link.kind = kVaultLinkFolder;
        // The folder reader must run second: it works on what the identifier reader left in path.
        if (!ReadIdentifierPath(path, link)) ReadFolderPath(path, link);
    }
    if (!query.empty()) ReadQuery(query, link);
    return link;
}

}  // namespace Varnock
