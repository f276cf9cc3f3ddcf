// A dialog swaps the client's message sink while a request runs on a worker
// thread. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client_fixture.h"

namespace Varnock {
namespace {

using Testkit::VaultTestServer;

class SinkSwap : public ClientTest {};

TEST_F(SinkSwap, SwappingTheSinkDuringRequests) {
    VaultTestServer server(Own());
    server.SetHandler(0x40, [](const VaultTestServer::Request&) {
        VaultTestServer::Reply reply;
        reply.text = "Welcome";
        return reply;
    });
    ASSERT_TRUE(server.Start());
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server.Port(), 5000), 0);

    std::atomic<int> shown[2] = {0, 0};
    auto show = [](void* user, const char* text, uint32_t) {
        if (std::string(text) == "Welcome") ++*static_cast<std::atomic<int>*>(user);
    };
    MessageSink first{&shown[0], show}, second{&shown[1], show};
    CancelPoll poll{nullptr, [](void*) { return true; }};

    constexpr int kRequests = 40;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kRequests; ++i) {
            StateLockGuard lock(client.SessionLock());
            client.HelloWithRedirect(kToken);
        }
        done = true;
    });
    // The dialog side: its own sink and poll in, the previous ones back.
    for (int i = 0; !done; ++i) {
        client.message_sink = i % 3 == 0 ? nullptr : (i % 3 == 1 ? &first : &second);
        client.cancel_poll = i % 2 == 0 ? &poll : nullptr;
        std::this_thread::yield();
    }
    worker.join();
    client.message_sink = nullptr;
    EXPECT_LE(shown[0] + shown[1], kRequests);
    EXPECT_EQ(client.GetSessionInfo().connected, 1);
}

}  // namespace
}  // namespace Varnock
