#include "vault/net/proxy_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace Varnock {
namespace {

struct EnvCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* scheme;
    const char* host;
    int port;
    bool decided;
    const char* proxy_host;
    int proxy_port;
    const char* authorization;
};

const EnvCase kEnvCases[] = {
    {"nothing set", {}, "https", "vault.example", 443, false, "", 0, ""},
    {"empty value counts as unset", {{"https_proxy", ""}}, "https", "vault.example", 443, false, "", 0, ""},
    {"https_proxy",
     {{"https_proxy", "http://proxy.lan:3128"}},
     "https",
     "vault.example",
     443,
     true,
     "proxy.lan",
     3128,
     ""},
    {"upper-case HTTPS_PROXY",
     {{"HTTPS_PROXY", "proxy.lan:8080"}},
     "https",
     "v.example",
     443,
     true,
     "proxy.lan",
     8080,
     ""},
    {"lower case wins",
     {{"https_proxy", "a.lan:1"}, {"HTTPS_PROXY", "b.lan:2"}},
     "https",
     "v",
     443,
     true,
     "a.lan",
     1,
     ""},
    {"all_proxy as fall-back",
     {{"all_proxy", "http://all.lan:9/"}},
     "https",
     "v.example",
     443,
     true,
     "all.lan",
     9,
     ""},
    {"http_proxy not used for https",
     {{"http_proxy", "h.lan:80"}},
     "https",
     "v.example",
     443,
     false,
     "",
     0,
     ""},
    {"http_proxy for http", {{"http_proxy", "h.lan:80"}}, "http", "v.example", 80, true, "h.lan", 80, ""},
    {"upper-case HTTP_PROXY ignored",
     {{"HTTP_PROXY", "h.lan:80"}},
     "http",
     "v.example",
     80,
     false,
     "",
     0,
     ""},
    {"credentials become Basic",
     {{"https_proxy", "http://user:pa%40ss@proxy.lan:3128"}},
     "https",
     "v.example",
     443,
     true,
     "proxy.lan",
     3128,
     "Basic dXNlcjpwYUBzcw=="},
    {"no port: direct", {{"https_proxy", "http://proxy.lan"}}, "https", "v.example", 443, true, "", 0, ""},
    {"socks proxy: direct",
     {{"https_proxy", "socks5://proxy.lan:1080"}},
     "https",
     "v.example",
     443,
     true,
     "",
     0,
     ""},
    {"bad port: direct", {{"https_proxy", "proxy.lan:70000"}}, "https", "v.example", 443, true, "", 0, ""},
    {"injected host: direct",
     {{"https_proxy", "http://pro\r\nxy:80"}},
     "https",
     "v.example",
     443,
     true,
     "",
     0,
     ""},
    {"no_proxy suffix",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "example.com"}},
     "https",
     "vault.example.com",
     443,
     true,
     "",
     0,
     ""},
    {"no_proxy leading dot",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "x, .example.com"}},
     "https",
     "example.com",
     443,
     true,
     "",
     0,
     ""},
    {"no_proxy not a label boundary",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "ample.com"}},
     "https",
     "example.com",
     443,
     true,
     "p.lan",
     1,
     ""},
    {"no_proxy star",
     {{"https_proxy", "p.lan:1"}, {"NO_PROXY", "*"}},
     "https",
     "anything",
     443,
     true,
     "",
     0,
     ""},
    {"no_proxy other port",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "v.example:8443"}},
     "https",
     "v.example",
     443,
     true,
     "p.lan",
     1,
     ""},
    {"no_proxy same port",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "v.example:443"}},
     "https",
     "V.Example",
     443,
     true,
     "",
     0,
     ""},
    {"no_proxy address",
     {{"https_proxy", "p.lan:1"}, {"no_proxy", "localhost,127.0.0.1"}},
     "https",
     "127.0.0.1",
     443,
     true,
     "",
     0,
     ""},
};

TEST(ProxyDiscovery, EnvironmentTable) {
    for (const EnvCase& c : kEnvCases) {
        SCOPED_TRACE(c.name);
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        ProxyInfo info;
        EXPECT_EQ(ProxyFromEnvironment(env, c.scheme, c.host, c.port, info), c.decided);
        EXPECT_EQ(info.host, c.proxy_host);
        EXPECT_EQ(info.port, c.proxy_port);
        EXPECT_EQ(info.authorization, c.authorization);
    }
}

TEST(ProxyDiscovery, BasicAuthorization) {
    EXPECT_EQ(BasicProxyAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(BasicProxyAuthorization("", ""), "");
    EXPECT_EQ(BasicProxyAuthorization("", "x"), "Basic Ong=");
}

// Through the process environment; the variables decide before libproxy is asked.
TEST(ProxyDiscovery, FindProxyForHostReadsTheEnvironment) {
    setenv("https_proxy", "http://envproxy.test:3128", 1);
    setenv("no_proxy", "skip.test", 1);
    ProxyInfo via = FindProxyForHost("vault.test", 443);
    ProxyInfo skipped = FindProxyForHost("a.skip.test", 443);
    ProxyInfo invalid = FindProxyForHost("bad host", 443);
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    EXPECT_EQ(via.host, "envproxy.test");
    EXPECT_EQ(via.port, 3128);
    EXPECT_EQ(skipped.host, "");
    EXPECT_EQ(invalid.host, "");
}

TEST(ProxyDiscovery, FinderResolvesOnce) {
    ProxyFinder finder;
    EXPECT_EQ(finder.Resolve("https://127.0.0.1:1"), 0);
    EXPECT_FALSE(finder.FirstEntry().empty());
    EXPECT_EQ(finder.Resolve("https://127.0.0.1:1"), 4317);
}

}  // namespace
}  // namespace Varnock
