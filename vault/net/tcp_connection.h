// A non-blocking TCP connection, straight to the server or through an HTTP
// proxy's CONNECT tunnel. Every wait is made of 20 ms steps so that a cancel
// poll can end it.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "vault/net/net_connection.h"

namespace Varnock {

class TcpConnection : public NetConnection {
public:
    TcpConnection();
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool IsOpen() const override { return socket_ >= 0; }
    int ConnectViaProxy(const ProxyInfo& proxy, const std::string& host, int port, int timeout_ms,
                        const CancelPoll* poll) override;
    int ConnectDirect(const std::string& host, int port, int timeout_ms, const CancelPoll* poll) override;
    void Close() override;
    int ReceiveExact(uint8_t* buffer, size_t count, int timeout_ms, const CancelPoll* poll) override;
    int SendAll(const uint8_t* data, size_t count, const CancelPoll* poll) override;
    int IsTls() const override { return 0; }

    // The IPv4 addresses of host:port, in the resolver's order; empty on failure.
    static std::vector<sockaddr_in> ResolveHost(const std::string& host, int port);
    // Sets `refused` when the address answered that nothing listens there.
    int ConnectOne(const sockaddr_in& address, int timeout_ms, const CancelPoll* poll, bool& refused);
    // Waits until the socket can be read (or written). Without a poll the wait
    // lasts about `timeout_ms`; with one it goes on past the time-out: the poll
    // is asked once both the time-out and 10 s have passed, and the wait ends
    // once both the time-out and 60 s have passed.
    bool WaitReady(int timeout_ms, bool for_write, const CancelPoll* poll);
    // Reads exactly `count` bytes of the connection's set-up (the proxy's
    // answer, the own channel's greeting), however they trickle: each wait
    // for more lasts at most `silence_ms`, the whole read ends at
    // `deadline_ms` (monotonic), and the poll is asked at every step, so a
    // cancel ends it at once. Results as ReceiveExact.
    int ReceiveWithin(uint8_t* buffer, size_t count, int silence_ms, int64_t deadline_ms, const CancelPoll* poll);

    // Hands the socket over (to a TLS session over the tunnel); -1 when none.
    int ReleaseSocket();
    int Socket() const { return socket_; }

private:
    int socket_ = -1;
};

// Waits on `fd` in 20 ms steps as TcpConnection::WaitReady describes.
bool WaitSocketReady(int fd, int timeout_ms, bool for_write, const CancelPoll* poll);

// How long WaitReady lets a silence last: `timeout_ms`, or with a poll up
// to its give-up time while the poll lets it.
int SilenceLimit(int timeout_ms, const CancelPoll* poll);

// The CONNECT request for host:port (with a Proxy-Authorization line when
// `authorization` is not empty).
std::string BuildConnectRequest(const std::string& host, int port, const std::string& authorization);

// Judges a proxy's reply header by its status line: "HTTP/1.x 200 ...".
bool IsTunnelEstablished(const std::string& header);

}  // namespace Varnock
