// A small HTTP CONNECT proxy on loopback for tests: it tunnels, refuses with
// 407, stays silent, answers with an endless header, or trickles its header
// one byte every 200 ms (for ten seconds, then it closes).
#pragma once

#include <mutex>
#include <string>

#include "testkit/loopback_listener.h"

namespace Testkit {

class ConnectProxy {
public:
    enum class Mode { kTunnel, kRefuse407, kSilent, kOversizedHeader, kTrickle };

    explicit ConnectProxy(Mode mode) : mode_(mode) {}
    bool Start();
    void Stop() { listener_.Stop(); }
    int Port() const { return listener_.Port(); }
    int Accepted() const { return listener_.Accepted(); }
    // The request header of the last connection, as received.
    std::string LastRequest();

private:
    void Serve(int fd);

    Mode mode_;
    std::mutex mutex_;
    std::string last_request_;
    LoopbackListener listener_;
};

}  // namespace Testkit
