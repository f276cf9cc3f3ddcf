#include "vault/net/tcp_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>

#include "tests/vault/round_trip.h"
#include "testkit/connect_proxy.h"
#include "testkit/loopback_listener.h"
#include "vault/status.h"

namespace Varnock {
namespace {

using Testkit::ConnectProxy;
using Testkit::LoopbackListener;

// Echoes every byte until the peer closes.
void Echo(int fd) {
    uint8_t b[4096];
    for (;;) {
        ssize_t n = ::recv(fd, b, sizeof(b), 0);
        if (n <= 0 || !Testkit::WriteAll(fd, b, static_cast<size_t>(n))) return;
    }
}

TEST(TcpConnection, ConnectsDirectlyAndCarriesBytes) {
    LoopbackListener echo;
    ASSERT_TRUE(echo.Start(Echo));
    TcpConnection c;
    EXPECT_FALSE(c.IsOpen());
    ASSERT_EQ(c.ConnectDirect("127.0.0.1", echo.Port(), kConnectMs, nullptr), 0);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(RoundTrip(c, "hello"), "hello");
    c.Close();
    EXPECT_FALSE(c.IsOpen());
    ASSERT_EQ(c.ConnectDirect("localhost", echo.Port(), kConnectMs, nullptr),
              0);  // the object connects again
    EXPECT_EQ(RoundTrip(c, "again"), "again");
}

struct FailCase {
    const char* name;
    const char* host;
    int port;  // 0: an unused loopback port
    int timeout_ms;
};

TEST(TcpConnection, ConnectFailuresAreTimeouts) {
    const FailCase cases[] = {
        {"refused", "127.0.0.1", 0, 300},
        {"time-out of zero", "127.0.0.1", 0, 0},
        {"host with a line break", "127.0.0.1\r\n", 443, 300},
        {"port out of range", "127.0.0.1", 70000, 300},
    };
    for (const FailCase& f : cases) {
        SCOPED_TRACE(f.name);
        TcpConnection c;
        int port = f.port != 0 ? f.port : Testkit::UnusedLoopbackPort();
        EXPECT_EQ(c.ConnectDirect(f.host, port, f.timeout_ms, nullptr), kErrorTimeout);
        EXPECT_FALSE(c.IsOpen());
    }
}

// A port where nothing listens answers at once; that answer ends the connect
// long before a time-out meant for a slow network.
TEST(TcpConnection, ARefusedConnectEndsAtOnce) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        TcpConnection c;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.ConnectDirect(host, Testkit::UnusedLoopbackPort(), 60000, nullptr), kErrorTimeout);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(TcpConnection, ReceiveReportsCloseAndSilence) {
    LoopbackListener server;
    ASSERT_TRUE(server.Start([](int fd) {
        uint8_t cmd = 0;
        if (!Testkit::ReadExact(fd, &cmd, 1)) return;
        if (cmd == 'c') {  // half a message, then close
            Testkit::WriteAll(fd, "abc");
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        while (Testkit::ReadExact(fd, &cmd, 1)) {  // silent
        }
    }));
    uint8_t buffer[10];
    {
        TcpConnection c;
        ASSERT_EQ(c.ConnectDirect("127.0.0.1", server.Port(), kConnectMs, nullptr), 0);
        ASSERT_EQ(c.SendAll(reinterpret_cast<const uint8_t*>("c"), 1, nullptr), 0);
        EXPECT_EQ(c.ReceiveExact(buffer, sizeof(buffer), kConnectMs, nullptr), kErrorNotConnected);
    }
    {
        TcpConnection c;
        ASSERT_EQ(c.ConnectDirect("127.0.0.1", server.Port(), kConnectMs, nullptr), 0);
        ASSERT_EQ(c.SendAll(reinterpret_cast<const uint8_t*>("s"), 1, nullptr), 0);
        EXPECT_EQ(c.ReceiveExact(buffer, sizeof(buffer), 100, nullptr), kErrorTimeout);
    }
}

// With a poll the wait outlasts its time-out until the poll asks to stop.
TEST(TcpConnection, CancelPollEndsALongWait) {
    LoopbackListener silent;
    ASSERT_TRUE(silent.Start([](int fd) {
        uint8_t b;
        while (Testkit::ReadExact(fd, &b, 1)) {
        }
    }));
    TcpConnection c;
    ASSERT_EQ(c.ConnectDirect("127.0.0.1", silent.Port(), kConnectMs, nullptr), 0);
    std::atomic<int> asked{0};
    CancelPoll poll{&asked, [](void* p) {
                        ++*static_cast<std::atomic<int>*>(p);
                        return false;
                    }};
    uint8_t b;
    EXPECT_EQ(c.ReceiveExact(&b, 1, 0, &poll), kErrorTimeout);
    EXPECT_EQ(asked.load(), 1);
}

TEST(TcpConnection, ConnectRequestBytes) {
    EXPECT_EQ(BuildConnectRequest("vault.example", 443, ""), "CONNECT vault.example:443 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(BuildConnectRequest("v", 8443, "Basic eDp5"),
              "CONNECT v:8443 HTTP/1.0\r\nProxy-Authorization: Basic eDp5\r\n\r\n");
}

TEST(TcpConnection, ProxyAnswerIsJudgedByItsStatusLine) {
    const struct {
        const char* header;
        bool ok;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true},
        {"HTTP/1.0 200\r\n\r\n", true},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nX-Note: 200 \r\n\r\n", false},
        {"HTTP/1.1 2000 Odd\r\n\r\n", false},
        {"HTTP/1.1 502 Bad Gateway 200 \r\n\r\n", false},
        {"SSH-2.0 200 \r\n\r\n", false},
        {"\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(IsTunnelEstablished(c.header), c.ok);
    }
}

TEST(TcpConnection, TunnelsThroughAProxy) {
    LoopbackListener echo;
    ASSERT_TRUE(echo.Start(Echo));
    ConnectProxy proxy(ConnectProxy::Mode::kTunnel);
    ASSERT_TRUE(proxy.Start());
    TcpConnection c;
    ProxyInfo info{"127.0.0.1", proxy.Port(), "Basic eDp5"};
    ASSERT_EQ(c.ConnectViaProxy(info, "localhost", echo.Port(), kConnectMs, nullptr), 0);
    EXPECT_EQ(RoundTrip(c, "through"), "through");
    EXPECT_EQ(proxy.LastRequest(), "CONNECT localhost:" + std::to_string(echo.Port()) +
                                       " HTTP/1.0\r\nProxy-Authorization: Basic eDp5\r\n\r\n");
}

TEST(TcpConnection, ProxyFailuresAreTimeouts) {
    const struct {
        const char* name;
        ConnectProxy::Mode mode;
    } cases[] = {
        {"407", ConnectProxy::Mode::kRefuse407},
        {"silent", ConnectProxy::Mode::kSilent},
        {"oversized header", ConnectProxy::Mode::kOversizedHeader},
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(m.name);
        ConnectProxy proxy(m.mode);
        ASSERT_TRUE(proxy.Start());
        TcpConnection c;
        EXPECT_EQ(c.ConnectViaProxy({"127.0.0.1", proxy.Port(), ""}, "localhost", 443, 2000, nullptr),
                  kErrorTimeout);
        EXPECT_FALSE(c.IsOpen());
    }
    TcpConnection c;
    EXPECT_EQ(
        c.ConnectViaProxy({"127.0.0.1", Testkit::UnusedLoopbackPort(), ""}, "localhost", 443, 200, nullptr),
        kErrorTimeout);
}

TEST(TcpConnection, BadTargetNeverReachesTheProxy) {
    ConnectProxy proxy(ConnectProxy::Mode::kTunnel);
    ASSERT_TRUE(proxy.Start());
    TcpConnection c;
    EXPECT_EQ(c.ConnectViaProxy({"127.0.0.1", proxy.Port(), ""}, "evil\r\nHost: x", 443, 500, nullptr),
              kErrorTimeout);
    EXPECT_EQ(c.ConnectViaProxy({"127.0.0.1", proxy.Port(), ""}, "ok.test", 0, 500, nullptr), kErrorTimeout);
    EXPECT_EQ(proxy.Accepted(), 0);
}

}  // namespace
}  // namespace Varnock
