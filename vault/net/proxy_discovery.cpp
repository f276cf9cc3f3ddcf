/*
 * Picks the proxy for one host and port and returns it as a ProxyInfo, where an empty host means a
 * direct connection. FindProxyForHost passes the question to an installed replacement or else to
 * the system path, which asks the environment variables first and libproxy only when no proxy
 * variable is set. Both system sources yield a URL that goes through ParseProxyUrl, so scheme,
 * port and credentials are treated alike wherever the proxy came from. The only state shared
 * between calls is the atomic replacement pointer.
 */
#include "vault/net/proxy_discovery.h"

#include <openssl/evp.h>
#include <proxy.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/secure_memory.h"
#include "vault/net/host_check.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// Null selects the system's discovery. Atomic, so a swap on one thread cannot tear a lookup on
// another.
std::atomic<ProxyLookup> g_lookup{nullptr};

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives -1 for a non-hex character, which is how PercentDecode tells an escape from a bare percent
// sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decoding of the user-information part of a proxy URL.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An incomplete or non-hex escape is kept as it stands instead of failing. "%4a" gives 4 *
        // 16 + 10 = 74, the letter J.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A variable set to an empty value counts as unset, so the next candidate gets its turn.
const char* NonEmpty(const char* value) {
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string BasicProxyAuthorization(const std::string& user, const std::string& password) {
    if (user.empty() && password.empty()) return {};
    Platform::SecureBytes plain(user.begin(), user.end());
    plain.push_back(':');
    plain.insert(plain.end(), password.begin(), password.end());
    // Base64 makes 4 characters of each started group of 3 bytes, and EVP_EncodeBlock adds a NUL:
    // "a:b" needs 4 + 1 bytes. The returned n leaves the NUL out.
    std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
    Platform::WipeSecretOnExit wipe(encoded);
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), plain.data(),
                            static_cast<int>(plain.size()));
    std::string value = "Basic ";
    value.append(encoded.data(), n > 0 ? static_cast<size_t>(n) : 0);
    return value;
}

ProxyInfo ParseProxyUrl(const std::string& url) {
    std::string rest = url;
    std::string user, password, userinfo;  // hold the proxy's credentials
    Platform::WipeSecretOnExit wipe_rest(rest), wipe_user(user), wipe_password(password), wipe_info(userinfo);
    size_t scheme_end = rest.find("://");
    if (scheme_end != std::string::npos) {
        if (Lower(rest.substr(0, scheme_end)) != "http") return {};
        rest = rest.substr(scheme_end + 3);
    }
    size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.resize(slash);
    // The last @ ends the credentials and the first colon inside them ends the user name, so a
    // password may hold both characters unescaped. Decoding follows the split, otherwise a %3A in
    // the user name would act as the separator.
    size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        userinfo.assign(rest, 0, at);
        rest.erase(0, at + 1);
        size_t colon = userinfo.find(':');
        user = PercentDecode(userinfo.substr(0, colon));
        if (colon != std::string::npos) password = PercentDecode(userinfo.substr(colon + 1));
    }
    ProxyInfo info;
    // A proxy without a port is not used.
    if (rest.find(':') == std::string::npos || !SplitHostPort(rest, 0, info.host, info.port)) return {};
    info.authorization = BasicProxyAuthorization(user, password);
    return info;
}

bool NoProxyMatches(const std::string& no_proxy, const std::string& host, int port) {
    std::string name = Lower(host);
    while (!name.empty() && name.back() == '.') name.pop_back();
    size_t i = 0;
    while (i < no_proxy.size()) {
        size_t end = no_proxy.find_first_of(", \t", i);
        if (end == std::string::npos) end = no_proxy.size();
        std::string entry = Lower(no_proxy.substr(i, end - i));
        i = end + 1;
        // The ", " between two entries yields an empty piece here.
        if (entry.empty()) continue;
        if (entry == "*") return true;
        size_t colon = entry.find(':');
        if (colon != std::string::npos) {
            // An entry with a port excludes that port only; one without excludes them all.
            if (std::atoi(entry.c_str() + colon + 1) != port) continue;
            entry.resize(colon);
        }
        while (!entry.empty() && entry.front() == '.') entry.erase(entry.begin());
        while (!entry.empty() && entry.back() == '.') entry.pop_back();
        if (entry.empty()) continue;
        if (name == entry) return true;
        // The character before the suffix must be a dot. For "vault.example.com" and "example.com"
        // it is at index 17 - 11 - 1 = 5 and matches; in "myexample.com" index 1 holds a y, so
        // that host is not excluded.
        if (name.size() > entry.size() &&
            name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

bool ProxyFromEnvironment(const EnvironmentReader& env, const std::string& scheme, const std::string& host,
                          int port, ProxyInfo& out) {
    // Cleared first, so a no_proxy match can return true with the empty host that means direct.
    out = {};
    const char* proxy = nullptr;
    if (scheme == "https") {
        proxy = NonEmpty(env("https_proxy"));
        if (proxy == nullptr) proxy = NonEmpty(env("HTTPS_PROXY"));
    } else {
        // Upper-case HTTP_PROXY is not honoured: a CGI environment sets it from
        // a request header.
        proxy = NonEmpty(env("http_proxy"));
    }
    if (proxy == nullptr) proxy = NonEmpty(env("all_proxy"));
    if (proxy == nullptr) proxy = NonEmpty(env("ALL_PROXY"));
    if (proxy == nullptr) return false;

    const char* no_proxy = NonEmpty(env("no_proxy"));
    if (no_proxy == nullptr) no_proxy = NonEmpty(env("NO_PROXY"));
    if (no_proxy != nullptr && NoProxyMatches(no_proxy, host, port)) return true;
    out = ParseProxyUrl(proxy);
    return true;
}

int ProxyFinder::Resolve(const std::string& url) {
    // A failed factory leaves resolved_ false, so only a completed lookup blocks another until
    // Reset.
    if (resolved_) return kErrorInvalidOperation;
    pxProxyFactory* factory = px_proxy_factory_new();
    if (factory == nullptr) return kErrorGenFailure;
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    // Only the first entry counts.
    first_entry_ = (proxies != nullptr && proxies[0] != nullptr) ? proxies[0] : "direct://";
    // The entry was copied into first_entry_ above, so the list can go now.
    if (proxies != nullptr) px_proxy_factory_free_proxies(proxies);
    px_proxy_factory_free(factory);
    resolved_ = true;
    return 0;
}

void ProxyFinder::Reset() {
    // A proxy URL can carry a user and password.
    Platform::WipeSecret(first_entry_);
    resolved_ = false;
}

ProxyInfo FindSystemProxyForHost(const std::string& host, int port) {
    // Checked before the host is built into the URL for libproxy.
    if (!IsValidHostName(host) || !IsValidPort(port)) return {};
    ProxyInfo info;
    auto env = [](const char* name) -> const char* { return std::getenv(name); };
    if (ProxyFromEnvironment(env, "https", host, port, info)) return info;

    ProxyFinder finder;
    if (finder.Resolve("https://" + host + ":" + std::to_string(port)) != 0) return {};
    return ParseProxyUrl(finder.FirstEntry());
}

ProxyInfo FindProxyForHost(const std::string& host, int port) {
    ProxyLookup lookup = g_lookup.load();
    return lookup != nullptr ? lookup(host, port) : FindSystemProxyForHost(host, port);
}

ProxyLookup SetProxyLookup(ProxyLookup lookup) {
    return g_lookup.exchange(lookup);
}

}  // namespace Varnock
