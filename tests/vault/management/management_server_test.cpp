/*
 * Checks which host and port count as the management server named in a token: the host is compared
 * whole and without regard to case, and a missing port means 443.
 */
#include "vault/management/management_server.h"

#include <gtest/gtest.h>

namespace Varnock {
namespace {

// The port's digits are read up to the first other character, so `8443/x` is 8443. The last row's
// 4294967739 is 2^32 + 443: a value cut to 32 bits would wrongly match 443.
TEST(ManagementServer, OnlyTheTokensOwnServerMatches) {
    struct Case {
        const char* name;
        const char* token_server;
        const char* host;
        int port;
        bool own;
    } cases[] = {
        {"same host and port", "mgmt.example:8443", "mgmt.example", 8443, true},
        {"host in another case", "Mgmt.Example:8443", "mgmt.EXAMPLE", 8443, true},
        {"no port means 443", "mgmt.example", "mgmt.example", 443, true},
        {"no port, link on another", "mgmt.example", "mgmt.example", 8443, false},
        {"another port", "mgmt.example:8443", "mgmt.example", 443, false},
        {"another host", "mgmt.example:443", "evil.example", 443, false},
        {"host as a suffix", "mgmt.example", "xmgmt.example", 443, false},
        {"trailing text after the port", "mgmt.example:8443/x", "mgmt.example", 8443, true},
        {"empty colon part is port 0", "mgmt.example:", "mgmt.example", 0, true},
        {"empty server", "", "", 443, false},
        {"port past the range", "mgmt.example:4294967739", "mgmt.example", 443, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTokenManagementServer(c.token_server, c.host, c.port), c.own) << c.name;
}

}  // namespace
}  // namespace Varnock
