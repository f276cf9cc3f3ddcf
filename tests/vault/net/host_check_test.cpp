#include "vault/net/host_check.h"

#include <gtest/gtest.h>

namespace Varnock {
namespace {

struct SplitCase {
    const char* name;
    const char* text;
    bool ok;
    const char* host;
    int port;
};

const SplitCase kSplitCases[] = {
    {"host alone takes the default", "vault2.example", true, "vault2.example", 443},
    {"host and port", "vault2.example:8443", true, "vault2.example", 8443},
    {"address and port", "10.1.2.3:1", true, "10.1.2.3", 1},
    {"largest port", "h:65535", true, "h", 65535},
    {"port zero", "h:0", false, "", 0},
    {"port too large", "h:65536", false, "", 0},
    {"port with junk", "h:80x", false, "", 0},
    {"empty port", "h:", false, "", 0},
    {"negative port", "h:-1", false, "", 0},
    {"empty host", ":443", false, "", 0},
    {"line break in host", "h\r\nX-Evil: 1", false, "", 0},
    {"space in host", "a b:443", false, "", 0},
    {"user part", "user@h:443", false, "", 0},
    {"empty label", "a..b", false, "", 0},
    {"path", "h/x:443", false, "", 0},
};

TEST(HostCheck, SplitHostPortTable) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        std::string host;
        int port = 0;
        EXPECT_EQ(SplitHostPort(c.text, 443, host, port), c.ok);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

TEST(HostCheck, LongNames) {
    EXPECT_TRUE(IsValidHostName(std::string(63, 'a') + ".b"));
    EXPECT_FALSE(IsValidHostName(std::string(64, 'a') + ".b"));
    EXPECT_FALSE(IsValidHostName(""));
}

}  // namespace
}  // namespace Varnock
