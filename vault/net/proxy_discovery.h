// Finds the HTTP proxy that the user's system would use for an HTTPS request
// to a server: the proxy environment variables first, then libproxy (desktop
// settings, configuration scripts). Every failure means "go direct".
#pragma once

#include <functional>
#include <string>

#include "vault/net/proxy_info.h"

namespace Varnock {

// Never fails: no proxy, or any failure, gives an empty host.
ProxyInfo FindProxyForHost(const std::string& host, int port);

// Replaces the process-wide discovery (tests point it at their own proxy).
// Returns the previous one; null restores the system's.
using ProxyLookup = ProxyInfo (*)(const std::string& host, int port);
ProxyLookup SetProxyLookup(ProxyLookup lookup);

// The system's discovery without the replacement above.
ProxyInfo FindSystemProxyForHost(const std::string& host, int port);

// --- pure parts, kept apart for table tests ---

// Reads one environment variable; null when unset.
using EnvironmentReader = std::function<const char*(const char* name)>;

// Decision from the proxy variables for a request of `scheme` ("https" or
// "http") to host:port. False when no proxy variable is set (discovery goes
// on); true when the variables decide, `out` then holding the proxy or an
// empty host for "direct" (no_proxy match, or an unusable proxy URL).
bool ProxyFromEnvironment(const EnvironmentReader& env, const std::string& scheme, const std::string& host,
                          int port, ProxyInfo& out);

// True when no_proxy (comma or blank separated: "*", names matching as domain
// suffixes, an optional ":port", IPv4 addresses) excludes host:port.
bool NoProxyMatches(const std::string& no_proxy, const std::string& host, int port);

// An "http://[user[:password]@]host:port[/]" proxy URL (the scheme may be
// left out). Other schemes, a missing port, or a bad host or port give an
// empty host: such a proxy is not used.
ProxyInfo ParseProxyUrl(const std::string& url);

// "Basic " + base64 of "user:password"; empty when both are empty.
std::string BasicProxyAuthorization(const std::string& user, const std::string& password);

// One discovery through libproxy; a second Resolve is refused with 4317.
class ProxyFinder {
public:
    ProxyFinder() = default;
    ~ProxyFinder() { Reset(); }
    ProxyFinder(const ProxyFinder&) = delete;
    ProxyFinder& operator=(const ProxyFinder&) = delete;

    // 0 with the first proxy entry for `url` kept ("direct://" when none),
    // 4317 when already resolved, 31 when libproxy cannot be used.
    int Resolve(const std::string& url);
    const std::string& FirstEntry() const { return first_entry_; }
    void Reset();

private:
    bool resolved_ = false;
    std::string first_entry_;
};

}  // namespace Varnock
