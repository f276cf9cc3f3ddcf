// One connection to the vault and management server: plain TCP (carrying the
// own channel) or TLS, straight to the server or through an HTTP proxy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vault/callbacks.h"
#include "vault/net/proxy_info.h"
#include "vault/net/socket_support.h"

namespace Varnock {

// Results: 0, kErrorTimeout (1460) for every time-out and failure, and
// kErrorNotConnected (2250) when the peer closed the connection during a read.
class NetConnection {
public:
    virtual ~NetConnection() = default;
    virtual bool IsOpen() const = 0;
    virtual int ConnectViaProxy(const ProxyInfo& proxy, const std::string& host, int port, int timeout_ms,
                                const CancelPoll* poll) = 0;
    virtual int ConnectDirect(const std::string& host, int port, int timeout_ms, const CancelPoll* poll) = 0;
    virtual void Close() = 0;
    // Reads exactly `count` bytes; `timeout_ms` bounds each silence between arrivals.
    virtual int ReceiveExact(uint8_t* buffer, size_t count, int timeout_ms, const CancelPoll* poll) = 0;
    virtual int SendAll(const uint8_t* data, size_t count, const CancelPoll* poll) = 0;
    // 0 for TCP, 1 for TLS.
    virtual int IsTls() const = 0;

    // An end (monotonic ms) for every receive besides the wait for each
    // arrival, however slowly bytes trickle in; 0: none.
    void SetReceiveDeadline(int64_t deadline_ms) { receive_deadline_ms_ = deadline_ms; }

protected:
    // The wait for the next arrival: `timeout_ms`, cut short at the
    // deadline; -1 once it has passed.
    int ReceiveWait(int timeout_ms) const {
        if (receive_deadline_ms_ == 0) return timeout_ms;
        const int64_t left = receive_deadline_ms_ - MonotonicMs();
        if (left <= 0) return -1;
        return left < timeout_ms ? static_cast<int>(left) : timeout_ms;
    }

private:
    int64_t receive_deadline_ms_ = 0;
};

}  // namespace Varnock
