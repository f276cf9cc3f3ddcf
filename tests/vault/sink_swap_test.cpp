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

// A dialog puts in its sink and poll as one pair and restores the previous
// pair; a request thread that takes the pair never sees one dialog's sink
// with another's poll.
TEST_F(SinkSwap, ThePairIsSwappedInOneStep) {
    VaultClient client;
    MessageSink sinks[2];
    CancelPoll polls[2];
    constexpr int kSwaps = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done) {
            const VaultCallbacks seen = client.Callbacks();
            const bool first = seen.sink == &sinks[0] && seen.poll == &polls[0];
            const bool second = seen.sink == &sinks[1] && seen.poll == &polls[1];
            const bool none = seen.sink == nullptr && seen.poll == nullptr;
            if (!first && !second && !none) ++mixed;
        }
    });
    for (int i = 0; i < kSwaps; ++i) {
        const VaultCallbacks previous = client.SwapCallbacks({&sinks[i % 2], &polls[i % 2]});
        client.SwapCallbacks(previous);
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, mixed.load());
    EXPECT_EQ(nullptr, client.message_sink.get()) << "every pair was restored";
    EXPECT_EQ(nullptr, client.cancel_poll.get());
}

}  // namespace
}  // namespace Varnock
