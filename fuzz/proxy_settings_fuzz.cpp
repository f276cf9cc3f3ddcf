// Fuzz target for what decides and reaches a proxy: the proxy variables of
// the environment (https_proxy, all_proxy, no_proxy ... and the URLs they
// hold) and the proxy's answer to the tunnel request. The input holds the
// variables' values and the server's host, separated by zero bytes; the
// first byte also picks the scheme and the port. What comes out must be a
// proxy that a CONNECT request can safely name, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vault/net/host_check.h"
#include "vault/net/proxy_discovery.h"
#include "vault/net/tcp_connection.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* kVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                      "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

bool HasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckProxy(const Varnock::ProxyInfo& proxy) {
    if (proxy.host.empty()) return;
    Check(Varnock::IsValidHostName(proxy.host) && Varnock::IsValidPort(proxy.port));
    Check(!HasLineBreak(proxy.authorization));
    // The request the tunnel starts with: its own lines and nothing else.
    const std::string request = Varnock::BuildConnectRequest(proxy.host, proxy.port, proxy.authorization);
    size_t lines = 0;
    for (size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2))
        ++lines;
    Check(lines == (proxy.authorization.empty() ? 2u : 3u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t end = input.find('\0', start);
        fields.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Every field also reads as a proxy URL, a no_proxy list and a proxy's answer.
    const int port = (data[0] & 0x40) ? 8443 : 443;
    for (const std::string& field : fields) {
        CheckProxy(Varnock::ParseProxyUrl(field));
        (void)Varnock::NoProxyMatches(field, "vault.example.org", port);
        (void)Varnock::IsTunnelEstablished(field);
    }

    std::map<std::string, std::string> environment;
    for (size_t i = 0; i < std::size(kVariables) && i < fields.size(); ++i) {
        if (!fields[i].empty()) environment[kVariables[i]] = fields[i];
    }
    const std::string host = fields.size() > std::size(kVariables) ? fields.back() : "vault.example.org";
    if (!Varnock::IsValidHostName(host)) return 0;  // discovery is never asked for such a host
    const Varnock::EnvironmentReader env = [&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    Varnock::ProxyInfo proxy;
    if (Varnock::ProxyFromEnvironment(env, (data[0] & 0x80) ? "http" : "https", host, port, proxy))
        CheckProxy(proxy);
    else
        Check(proxy.host.empty());
    return 0;
}
