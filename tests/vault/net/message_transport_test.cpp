// Request and response messages through a connected client: sizes, server
// texts, malformed replies, waits, hello with and without a redirect, and the
// key agreement.
#include <condition_variable>
#include <mutex>

#include "tests/vault/client_fixture.h"
#include "tests/vault/vault_client_access.h"
#include "testkit/loopback_listener.h"

namespace Varnock {
namespace {

using Testkit::VaultTestServer;
using Reply = VaultTestServer::Reply;

constexpr uint8_t kCommand = 0x4C;

std::vector<uint8_t> Request(uint8_t command = kCommand) {
    return VaultTestServer::Element(command, std::vector<uint8_t>{0x04, 0x01, 0x00});
}

class Transport : public ClientTest, public ::testing::WithParamInterface<bool> {
protected:
    // Connects a client to a server of the parameter's kind (own channel or TLS).
    void Open() {
        server_ = std::make_unique<VaultTestServer>(GetParam() ? Tls() : Own());
        ASSERT_TRUE(server_->Start());
        ASSERT_EQ(client_.Connect("localhost", server_->Port(), kConnectMs), 0);
        ASSERT_EQ(VaultClientTestAccess::Session(client_).connection->IsTls(), GetParam() ? 1 : 0);
    }
    int Send(std::vector<uint8_t>& reply, std::vector<uint8_t> request = Request(),
             int timeout_ms = kConnectMs) {
        StateLockGuard lock(client_.SessionLock());
        return VaultClientTestAccess::Exchange(client_, request.data(), request.size(), reply, timeout_ms);
    }
    std::unique_ptr<VaultTestServer> server_;
    VaultClient client_;
};

// A reply whose value is `value_size` bytes: status, then one element 20.
Reply ReplyOfValueSize(size_t value_size) {
    size_t filler = value_size - 3 /* 01 01 xx */ - 5 /* 20 83 xx xx xx */;
    Reply r;
    r.status = 0;
    std::vector<uint8_t> content = {0x01, 0x01, 0x00};
    std::vector<uint8_t> element = VaultTestServer::Element(0x20, std::vector<uint8_t>(filler, 0xAB));
    content.insert(content.end(), element.begin(), element.end());
    r.raw = VaultTestServer::Element(kCommand, content);
    return r;
}

TEST_P(Transport, MessageSizeAtAndOverTheLimit) {
    Open();
    server_->SetHandler(kCommand, [](const VaultTestServer::Request&) { return ReplyOfValueSize(1048576); });
    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(reply), 0);
    EXPECT_EQ(reply.size(), 1048576u + 5);  // tag, 83 and three length bytes
    EXPECT_EQ(client_.GetSessionInfo().connected, 1);

    server_->SetHandler(kCommand, [](const VaultTestServer::Request&) { return ReplyOfValueSize(1048577); });
    EXPECT_EQ(Send(reply), kErrorTimeout);
    EXPECT_EQ(client_.GetSessionInfo().connected, 0);  // the session was reset
    EXPECT_EQ(Send(reply), kErrorNotConnected);
}

TEST_P(Transport, ServerTextReachesTheSink) {
    Open();
    struct Seen {
        std::string text;
        uint32_t status = 0;
        int calls = 0;
    } seen;
    MessageSink sink{&seen, [](void* user, const char* text, uint32_t status) {
                         auto* s = static_cast<Seen*>(user);
                         s->text = text;
                         s->status = status;
                         ++s->calls;
                     }};
    const struct {
        const char* name;
        uint32_t status;
        const char* text;  // null: none
        bool with_sink;
        int expected;
        int calls;
    } cases[] = {
        {"refusal with a text", 5, "Your USB token is blocked.", true, kCancelledByUser, 1},
        {"success with a text", 0, "Welcome back.", true, 0, 1},
        {"refusal without a text", 5, nullptr, true, 5, 0},
        {"no sink set", 5, "Not shown.", false, 5, 0},
        {"other status passed unchanged", 183, nullptr, true, 183, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        client_.message_sink = c.with_sink ? &sink : nullptr;
        server_->SetHandler(kCommand, [&c](const VaultTestServer::Request&) {
            Reply r;
            r.status = c.status;
            if (c.text != nullptr) r.text = c.text;
            return r;
        });
        std::vector<uint8_t> reply;
        EXPECT_EQ(Send(reply), c.expected);
        EXPECT_EQ(seen.calls, c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(seen.text, c.text);
            EXPECT_EQ(seen.status, c.status);
        }
    }
}

TEST_P(Transport, MalformedRepliesAndEmptyRequests) {
    Open();
    const struct {
        const char* name;
        std::vector<uint8_t> raw;
        int expected;
    } cases[] = {
        {"no status", VaultTestServer::Element(kCommand, VaultTestServer::Element(0x20, std::string("x"))),
         31},
        {"inner value overruns", {kCommand, 0x03, 0x01, 0x05, 0x00}, 31},
        {"not a constructed element", VaultTestServer::Element(kCommand, std::vector<uint8_t>{}), 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetHandler(kCommand, [&c](const VaultTestServer::Request&) {
            Reply r;
            r.raw = c.raw;
            return r;
        });
        std::vector<uint8_t> reply;
        EXPECT_EQ(Send(reply), c.expected);
    }
    std::vector<uint8_t> reply{1, 2, 3};
    EXPECT_EQ(Send(reply, {}), 0);  // nothing sent, nothing received
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(client_.GetSessionInfo().messages_sent, 3);
}

TEST_P(Transport, KeyAgreementSwitchesBothDirections) {
    Open();
    StateLockGuard lock(client_.SessionLock());
    ASSERT_EQ(client_.HelloWithRedirect(kToken), 0);
    ASSERT_EQ(VaultClientTestAccess::AgreeSessionKeys(client_), 0);
    EXPECT_TRUE(VaultClientTestAccess::Session(client_).encrypted);
    EXPECT_EQ(client_.HelloWithRedirect(kToken), 0);  // under the agreed keys
    EXPECT_EQ(client_.HelloWithRedirect(kToken), 0);
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].command, 0x41);
}

// With a poll the wait goes on past its time-out until the poll says stop.
TEST_P(Transport, CancelPollEndsALongWait) {
    Open();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server_->SetHandler(kCommand, [&](const VaultTestServer::Request&) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
        Reply r;
        r.close = true;
        return r;
    });
    int asked = 0;
    CancelPoll poll{&asked, [](void* p) {
                        ++*static_cast<int*>(p);
                        return false;
                    }};
    client_.cancel_poll = &poll;
    std::vector<uint8_t> reply;
    EXPECT_EQ(Send(reply, Request(), 100), kErrorTimeout);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(client_.GetSessionInfo().connected, 0);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    server_->Stop();  // the handler is done with m and cv before they go
}

INSTANTIATE_TEST_SUITE_P(OwnChannelAndTls, Transport, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "OwnChannel"; });

class Hello : public ClientTest {};

TEST_F(Hello, FollowsOneRedirect) {
    VaultTestServer first(Own()), second(Tls());
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    std::string target = "localhost:" + std::to_string(second.Port());
    first.SetRedirect(target);
    second.SetRedirect("localhost:1");  // a second redirect is not followed
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", first.Port(), kConnectMs), 0);
    StateLockGuard lock(client.SessionLock());
    ASSERT_EQ(client.HelloWithRedirect(kToken), 0);
    VaultClientStatus s = client.GetSessionInfo();
    EXPECT_EQ(s.server_port, first.Port());  // the session still names the first server
    EXPECT_EQ(s.server_host, "localhost");
    EXPECT_EQ(s.redirect_address, target);
    EXPECT_EQ(first.Requests().size(), 1u);
    EXPECT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(VaultClientTestAccess::Session(client).connection->IsTls(), 1);
}

TEST_F(Hello, RedirectFailures) {
    const struct {
        const char* name;
        std::string redirect;
        int expected;
    } cases[] = {
        {"unreachable", "localhost:" + std::to_string(Testkit::UnusedLoopbackPort()), kErrorTimeout},
        {"line break in the host", "evil\r\nhost:443", kErrorInvalidParameter},
        {"port out of range", "localhost:99999", kErrorInvalidParameter},
        {"port not a number", "localhost:http", kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultTestServer server(Own());
        ASSERT_TRUE(server.Start());
        server.SetRedirect(c.redirect);
        VaultClient client;
        ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
        StateLockGuard lock(client.SessionLock());
        EXPECT_EQ(client.HelloWithRedirect(kToken), c.expected);
    }
}

TEST_F(Hello, ReplyWithoutRedirectElement) {
    VaultTestServer server(Own());
    ASSERT_TRUE(server.Start());
    server.SetHandler(0x40, [](const VaultTestServer::Request&) { return Reply{}; });
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server.Port(), kConnectMs), 0);
    StateLockGuard lock(client.SessionLock());
    std::string redirect = "old";
    EXPECT_EQ(client.Hello(kToken, redirect), kErrorInvalidParameter);
    EXPECT_EQ(redirect, "");
}

}  // namespace
}  // namespace Varnock
