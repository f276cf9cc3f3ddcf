/*
 * Splits a server text into host and port and compares the pair with a given host and port,
 * ignoring case in the host.
 */
#include "vault/management/management_server.h"

#include "vault/no_case.h"

namespace Varnock {

void SplitManagementServer(std::string_view server, std::string& host, int& port) {
    const size_t colon = server.find(':');
    host = std::string(server.substr(0, colon));
    port = 443;
    if (colon == std::string_view::npos) return;
    port = 0;
    for (size_t i = colon + 1; i < server.size() && server[i] >= '0' && server[i] <= '9'; ++i) {
        port = port * 10 + (server[i] - '0');
        // Pinning to 65536 keeps a long digit run from overflowing the int: 70000 becomes 65536,
        // and later digits pin it there again.
        if (port > 0xFFFF) port = 0x10000;  // no such port: matches nothing
    }
}

bool IsTokenManagementServer(std::string_view token_server, std::string_view host, int port) {
    std::string own_host;
    int own_port = 0;
    SplitManagementServer(token_server, own_host, own_port);
    return !own_host.empty() && CompareNoCase(own_host, host) == 0 && own_port == port;
}

}  // namespace Varnock
