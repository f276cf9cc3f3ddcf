// Connecting a vault client: the own channel, the fall-back to TLS, proxies.
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/vault/client_fixture.h"
#include "tests/vault/vault_client_access.h"
#include "platform/settings.h"
#include "testkit/connect_proxy.h"
#include "vault/net/reply_deadline.h"
#include "testkit/loopback_listener.h"

namespace Varnock {
namespace {

using Testkit::ConnectProxy;
using Testkit::VaultTestServer;

class Connect : public ClientTest {};

TEST_F(Connect, OwnChannelThenHello) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    VaultClient client;
    EXPECT_FALSE(client.SelfTestFailed());
    ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    VaultClientStatus status = client.GetSessionInfo();
    EXPECT_EQ(status.connected, 1);
    EXPECT_EQ(status.server_host, "localhost");
    EXPECT_EQ(status.server_port, server.Port());
    EXPECT_TRUE(VaultClientTestAccess::Session(client).encrypted);
    EXPECT_EQ(VaultClientTestAccess::Session(client).connection->IsTls(), 0);

    StateLockGuard lock(client.SessionLock());
    ASSERT_EQ(client.HelloWithRedirect(kToken), 0);
    ASSERT_EQ(client.HelloWithRedirect(kToken), 0);  // sequence numbers 0 and 1 each way
    EXPECT_EQ(client.GetSessionInfo().messages_sent, 2);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, 0x40);
    EXPECT_EQ(requests[0].content, std::vector<uint8_t>({0x04, 0x05, 0x05, 0x00, 0x01, 0xE2, 0x40, 0x05, 0x07,
                                                         '7', '.', '1', '3', '.', '1', '2'}));
}

// A greeting whose random bytes arrive after the magic still opens the own channel.
TEST_F(Connect, GreetingInTwoPieces) {
    VaultTestServer::Options options = Own();
    options.split_greeting = true;
    VaultTestServer server(options);
    ASSERT_TRUE(server.Start());
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    EXPECT_EQ(VaultClientTestAccess::Session(client).connection->IsTls(), 0);
    StateLockGuard lock(client.SessionLock());
    EXPECT_EQ(client.HelloWithRedirect(kToken), 0);
}

TEST_F(Connect, FallsBackToTlsAndTriesTheOwnChannelAgainNextTime) {
    VaultTestServer tls_server(Tls());
    VaultTestServer own_server(Own());
    ASSERT_TRUE(tls_server.Start());
    ASSERT_TRUE(own_server.Start());
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", tls_server.Port(), kConnectMs), 0);
    EXPECT_EQ(VaultClientTestAccess::Session(client).connection->IsTls(), 1);
    EXPECT_FALSE(VaultClientTestAccess::Session(client).encrypted);
    EXPECT_EQ(tls_server.Connections(), 2);  // the own channel's try, then TLS
    {
        StateLockGuard lock(client.SessionLock());
        EXPECT_EQ(client.HelloWithRedirect(kToken), 0);
    }
    ASSERT_EQ(client.Connect("localhost", own_server.Port(), kConnectMs), 0);
    EXPECT_EQ(VaultClientTestAccess::Session(client).connection->IsTls(), 0);
    EXPECT_TRUE(VaultClientTestAccess::Session(client).encrypted);
}

TEST_F(Connect, TlsFallBackRefusesWrongHostAndUntrustedCertificate) {
    const struct {
        const char* name;
        Testkit::VaultTestServer::Options options;
    } cases[] = {
        {"wrong host", Tls("other.test")},
        {"untrusted", Tls("localhost", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultTestServer server(c.options);
        ASSERT_TRUE(server.Start());
        VaultClient client;
        EXPECT_EQ(client.Connect("localhost", server.Port(), 120000), kErrorTimeout);
        EXPECT_EQ(client.GetSessionInfo().connected, 0);
    }
}

TEST_F(Connect, ThroughAProxyOrDirectWhenTheProxyFails) {
    const struct {
        const char* name;
        ConnectProxy::Mode mode;
    } cases[] = {
        {"tunnel", ConnectProxy::Mode::kTunnel},
        {"407", ConnectProxy::Mode::kRefuse407},
        {"silent", ConnectProxy::Mode::kSilent},
        {"oversized header", ConnectProxy::Mode::kOversizedHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultTestServer server(Own());
        ASSERT_TRUE(server.Start());
        ConnectProxy proxy(c.mode);
        ASSERT_TRUE(proxy.Start());
        UseProxy(proxy.Port());
        VaultClient client;
        ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
        EXPECT_EQ(proxy.Accepted(), 1);
        EXPECT_EQ(server.Connections(), 1);  // through the tunnel, or the one direct retry
        StateLockGuard lock(client.SessionLock());
        EXPECT_EQ(client.HelloWithRedirect(kToken), 0);
    }
}

// A proxy whose answer trickles in, each byte well within the read's wait:
// the answer's own deadline (short here) ends it, and the client goes direct.
TEST_F(Connect, ATricklingProxyAnswerEndsAtItsDeadline) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    ConnectProxy proxy(ConnectProxy::Mode::kTrickle);
    ASSERT_TRUE(proxy.Start());
    UseProxy(proxy.Port());
    const int previous = SetReplyDeadlineBaseForTests(1000);
    VaultClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    SetReplyDeadlineBaseForTests(previous);
    EXPECT_LT(took, std::chrono::seconds(6)) << "the proxy trickles for ten seconds";
    EXPECT_EQ(server.Connections(), 1) << "the direct retry";
}

// A server that sends `bytes` on every connection, one every `step`, then
// stays silent until the client goes.
class TricklingServer {
public:
    TricklingServer(std::vector<uint8_t> bytes, std::chrono::milliseconds step)
        : bytes_(std::move(bytes)), step_(step) {}
    bool Start() {
        return listener_.Start([this](int fd) {
            for (uint8_t byte : bytes_) {
                if (!Testkit::WriteAll(fd, &byte, 1)) return;
                std::this_thread::sleep_for(step_);
            }
            uint8_t sink[256];
            while (::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
        });
    }
    int Port() const { return listener_.Port(); }

private:
    std::vector<uint8_t> bytes_;
    std::chrono::milliseconds step_;
    Testkit::LoopbackListener listener_;
};

// The set-up's answers (the proxy's, the own channel's greeting, the TLS
// handshake) each end at their deadline however slowly they trickle, and a
// cancel ends them, the greeting's first read too: the connect ends with
// the usual time-out long before the server would be done.
TEST_F(Connect, ASlowGreetingEndsAtItsDeadlineOrAtACancel) {
    std::vector<uint8_t> greeting{0xE2, 0x2C};
    greeting.resize(34, 0x5A);
    std::vector<uint8_t> handshake{0x16, 0x03, 0x03, 0x40, 0x00};  // a record of 16 KiB
    handshake.resize(100, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool cancel;  // else the deadline, its base short
        bool proxy;   // a proxy whose answer trickles, in front of the server
    } cases[] = {
        {"a trickling greeting", greeting, false, false},
        {"a trickling TLS handshake", handshake, false, false},
        {"a trickling greeting, cancelled", greeting, true, false},
        {"a silent server, cancelled", {}, true, false},
        {"a trickling proxy answer, cancelled", {}, true, true},
    };
    constexpr auto kStep = std::chrono::milliseconds(400);
    struct Clock {
        std::chrono::steady_clock::time_point start;
    } clock;
    // Asks to stop half a second after the connect began.
    CancelPoll poll{&clock, [](void* c) {
                        return std::chrono::steady_clock::now() - static_cast<Clock*>(c)->start <
                               std::chrono::milliseconds(500);
                    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TricklingServer server(c.bytes, kStep);
        ASSERT_TRUE(server.Start());
        ConnectProxy proxy(ConnectProxy::Mode::kTrickle);
        if (c.proxy) {
            ASSERT_TRUE(proxy.Start());
            UseProxy(proxy.Port());
        }
        const int previous = SetReplyDeadlineBaseForTests(c.cancel ? 0 : 500);
        VaultClient client;
        if (c.cancel) client.cancel_poll = &poll;
        clock.start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Connect("localhost", server.Port(), 60000), kErrorTimeout);
        const auto took = std::chrono::steady_clock::now() - clock.start;
        SetReplyDeadlineBaseForTests(previous);
        EXPECT_LT(took, std::chrono::seconds(5)) << "the server would hold it ten seconds or more";
        EXPECT_EQ(client.GetSessionInfo().connected, 0);
        UseNoProxy();
    }
}

TEST_F(Connect, RefusedProxyAndNoServerIsATimeout) {
    UseProxy(Testkit::UnusedLoopbackPort());
    VaultClient client;
    EXPECT_EQ(client.Connect("localhost", Testkit::UnusedLoopbackPort(), 300), kErrorTimeout);
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);  // refused proxy, then direct
}

// Nothing listens on the port: the client says so long before the time-out
// (no fall-back waits it out either).
TEST_F(Connect, ARefusedPortFailsAtOnce) {
    VaultClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("localhost", Testkit::UnusedLoopbackPort(), 60000), kErrorTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(Connect, DisconnectKeepsTheServersName) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    VaultClient client;
    client.Logout();  // never connected: nothing changes
    EXPECT_EQ(client.GetSessionInfo().server_host, "");
    ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    {
        StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(client.HelloWithRedirect(kToken), 0);
        EXPECT_EQ(client.Disconnect(), 0);
    }
    VaultClientStatus s = client.GetSessionInfo();
    EXPECT_EQ(s.connected, 0);
    EXPECT_EQ(s.authenticated, 0);
    EXPECT_EQ(s.messages_sent, 0);
    EXPECT_EQ(s.redirect_address, "");
    EXPECT_EQ(s.session_token, (TokenId{{0, 0, 0, 0, 0}}));
    EXPECT_EQ(s.server_host, "localhost");
    EXPECT_EQ(s.server_port, server.Port());
    EXPECT_FALSE(VaultClientTestAccess::Session(client).connection->IsOpen());
}

TEST_F(Connect, EveryRekeyRestartsTheSequenceNumbers) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    StateLockGuard lock(client.SessionLock());
    ASSERT_EQ(client.HelloWithRedirect(kToken), 0);
    const uint8_t a[32] = {1}, b[32] = {2};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(VaultClientTestAccess::Rekey(client, a, b), 0);
        EXPECT_EQ(VaultClientTestAccess::Session(client).send_sequence, 0u);
        EXPECT_EQ(VaultClientTestAccess::Session(client).receive_sequence, 0u);
    }
}

// The public fields are read without the session lock while another thread works.
TEST_F(Connect, SessionInfoWhileConnecting) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    VaultClient client;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            VaultClientStatus s = client.GetSessionInfo();
            EXPECT_TRUE(s.server_host.empty() || s.server_host == "localhost");
        }
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    done = true;
    reader.join();
}

}  // namespace

// The channel key is a deployment setting: without it (or with a bad one)
// the connect says which setting is wrong instead of waiting for a time-out.
TEST_F(Connect, AMissingChannelKeyIsASettingsError) {
    std::ifstream in(Testkit::TestDeploymentFile());
    std::stringstream original;
    original << in.rdbuf();
    for (const char* replacement : {"", "channel_key = 00 11\n"}) {
        SCOPED_TRACE(replacement);
        std::string text = original.str();
        const size_t at = text.find("channel_key =");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\n', at) + 1 - at, replacement);
        const std::string path = ::testing::TempDir() + "/deployment-without-channel-key.conf";
        std::ofstream(path) << text;
        Platform::DeploymentSettings settings;
        std::string error;
        ASSERT_EQ(Platform::DeploymentSettings::LoadFile(path, settings, error), 0) << error;
        VaultTestServer server(Own());  // the server keeps its own copy of the key
        ASSERT_TRUE(server.Start());
        Platform::DeploymentSettings::Replace(settings);
        VaultClient client;
        EXPECT_EQ(client.Connect("localhost", server.Port(), kConnectMs), kErrorBadConfiguration);
        EXPECT_NE(Platform::DeploymentSettings::LastError().find("[vault] channel_key"), std::string::npos)
            << Platform::DeploymentSettings::LastError();
        EXPECT_EQ(server.Connections(), 0);
        std::remove(path.c_str());
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    }
}

}  // namespace Varnock
