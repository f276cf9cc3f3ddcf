/*
 * Opens a non-blocking IPv4 socket, directly or through an HTTP proxy, and moves exact byte counts
 * over it. ConnectViaProxy builds on ConnectDirect, which resolves the name and passes one address
 * after another to ConnectOne. The socket that connects stays in socket_ for the send and receive
 * loops, or leaves through ReleaseSocket. Results are 0 or a status code, while the system's own
 * reason goes to the thread's last socket error. A failed read or send leaves the socket open with
 * part of the data already moved, so the stream cannot be picked up again at a known place.
 */
#include "vault/net/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/secure_memory.h"
#include "vault/net/host_check.h"
#include "vault/net/reply_deadline.h"
#include "vault/net/socket_support.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr int kStepMs = 20;
constexpr int kPollAfterMs = 10000;
constexpr int kGiveUpAfterMs = 60000;
// Used twice for the proxy's answer: as the longest silence between bytes (when there is no poll)
// and as the base of the deadline for the whole answer.
constexpr int kProxyReadTimeoutMs = 3000;
// Tested before each read, so a header may reach 8193 bytes; it is refused then unless that last
// byte completed the blank line.
constexpr size_t kProxyHeaderLimit = 8192;
constexpr int kSendWaitMs = 10000;

// Has to run before any other call that may change errno, so the error paths call it ahead of
// Close.
void SaveErrno() {
    SetLastSocketError(SocketErrorFromErrno(errno));
}

}  // namespace

// False stands for a bad descriptor, a socket error, a cancel and a time-out alike; callers that
// need the reason must ask the socket.
bool WaitSocketReady(int fd, int timeout_ms, bool for_write, const CancelPoll* poll) {
    if (fd < 0) return false;
    const bool has_poll = poll != nullptr && poll->poll != nullptr;
    const int64_t start = MonotonicMs();
    int64_t elapsed = 0;
    // With a poll only the returns inside end the loop. Without one, a time-out of 0 or less gives
    // false without looking at the socket.
    while (elapsed < timeout_ms || has_poll) {
        pollfd p{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
        int n = ::poll(&p, 1, kStepMs);
        if (n > 0) {
            // Errors are tested first because a failed connect can report POLLOUT together with
            // POLLERR, and would otherwise pass as ready.
            if (p.revents & (POLLERR | POLLNVAL)) return false;
            if (p.revents & (POLLIN | POLLOUT | POLLHUP)) return true;
        } else if (n < 0 && errno != EINTR) {
            SaveErrno();
            return false;
        }
        // Measured by the clock rather than by counting steps, so a step cut short by a signal
        // does not shorten the wait.
        elapsed = MonotonicMs() - start;
        // With a time-out of 3000 the poll is first asked after 10000 ms, then at each step, and
        // the wait ends after 60000 ms. With 90000 it ends at the first step past 90000, and the
        // poll is not asked at all.
        if (has_poll && elapsed > timeout_ms) {
            if (elapsed > kGiveUpAfterMs) return false;
            if (elapsed > kPollAfterMs && !poll->poll(poll->user_data)) return false;
        }
    }
    return false;
}

// For example, 3000 stays 3000 without a poll and becomes 60000 with one; 90000 stays 90000 either
// way.
int SilenceLimit(int timeout_ms, const CancelPoll* poll) {
    const bool has_poll = poll != nullptr && poll->poll != nullptr;
    return has_poll ? std::max(timeout_ms, kGiveUpAfterMs) : timeout_ms;
}

std::string BuildConnectRequest(const std::string& host, int port, const std::string& authorization) {
    std::string request = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.0\r\n";
    if (!authorization.empty()) request += "Proxy-Authorization: " + authorization + "\r\n";
    request += "\r\n";
    return request;
}

bool IsTunnelEstablished(const std::string& header) {
    size_t line_end = header.find("\r\n");
    std::string line = header.substr(0, line_end);
    // "HTTP/" version SP "200" (SP reason)
    if (line.compare(0, 5, "HTTP/") != 0) return false;
    size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    // Four characters are taken so that a longer number does not pass: "HTTP/1.0 200 OK" gives
    // "200 ", a bare "HTTP/1.1 200" gives "200", and "2001" matches neither.
    std::string code = line.substr(space + 1, 4);
    return code == "200" || code == "200 ";
}

TcpConnection::TcpConnection() {
    IgnoreSigpipe();
}

TcpConnection::~TcpConnection() {
    Close();
}

void TcpConnection::Close() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

// The caller owns the descriptor from here on and must close it; Close and the destructor no
// longer know it.
int TcpConnection::ReleaseSocket() {
    int fd = socket_;
    socket_ = -1;
    return fd;
}

bool TcpConnection::WaitReady(int timeout_ms, bool for_write, const CancelPoll* poll) {
    return WaitSocketReady(socket_, timeout_ms, for_write, poll);
}

std::vector<sockaddr_in> TcpConnection::ResolveHost(const std::string& host, int port) {
    std::vector<sockaddr_in> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        SetLastSocketError(SocketErrorFromResolver(rc));
        return out;
    }
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        // The copy below has a fixed size, so an entry of another length is passed over. Copies
        // are needed because the list is freed before returning.
        if (a->ai_addrlen == sizeof(sockaddr_in)) {
            sockaddr_in address{};
            std::copy_n(reinterpret_cast<const uint8_t*>(a->ai_addr), sizeof(address),
                        reinterpret_cast<uint8_t*>(&address));
            out.push_back(address);
        }
    }
    freeaddrinfo(list);
    return out;
}

int TcpConnection::ConnectOne(const sockaddr_in& address, int timeout_ms, const CancelPoll* poll,
                              bool& refused) {
    refused = false;
    Close();
    // The loops in this class rely on SOCK_NONBLOCK: recv and send must give EAGAIN instead of
    // blocking, or neither time-out nor cancel could end a wait.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (socket_ < 0) {
        SaveErrno();
        return kErrorGenFailure;
    }
    int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    // Every message goes out whole with one send, so Nagle's delay gains
    // nothing; TLS writes a message as records of 16 KiB, and the last of them
    // would wait for the peer's delayed acknowledgement.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
    if (errno != EINPROGRESS && errno != EAGAIN) {
        // Read before SaveErrno and Close, which may change errno.
        refused = errno == ECONNREFUSED;
        SaveErrno();
        Close();
        return kErrorGenFailure;
    }
    // A refusal ends the wait as an error on the socket; its code tells it
    // from other failures.
    const bool ready = WaitReady(timeout_ms, true, poll);
    int error = 0;
    socklen_t size = sizeof(error);
    const bool known = getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) == 0;
    // A writable socket only means that the attempt is over; the pending error tells how it ended.
    // After a plain time-out that error is 0, so the last socket error keeps its earlier value.
    if (ready && known && error == 0) return 0;
    if (known && error != 0) {
        refused = error == ECONNREFUSED;
        SetLastSocketError(SocketErrorFromErrno(error));
    }
    Close();
    return kErrorTimeout;
}

int TcpConnection::ConnectDirect(const std::string& host, int port, int timeout_ms, const CancelPoll* poll) {
    const int64_t start = MonotonicMs();
    Close();
    if (timeout_ms <= 0) return kErrorTimeout;
    if (!IsValidHostName(host) || !IsValidPort(port)) return kErrorTimeout;
    std::vector<sockaddr_in> addresses;
    size_t index = 0;
    size_t refusals = 0;  // addresses in a row that refused the connection
    int64_t elapsed = 0;
    do {
        // The lookup is repeated only while it has given nothing; once there are addresses, later
        // rounds go through the same list.
        if (addresses.empty()) addresses = ResolveHost(host, port);
        if (!addresses.empty()) {
            // 10000 ms over two addresses gives 5000 each. Over five, the share of 2000 is raised
            // to 3000, so without a poll three silent addresses use 9000, the fourth gets the
            // remaining 1000 and the fifth is not tried.
            int64_t share = std::max<int64_t>(3000, timeout_ms / static_cast<int64_t>(addresses.size()));
            int64_t left = timeout_ms - elapsed;
            int try_ms = static_cast<int>(std::min(share, left));
            bool refused = false;
            if (ConnectOne(addresses[index], try_ms, poll, refused) == 0) return 0;
            // Every address answered that nothing listens on the port: an
            // answer, not silence, and trying again until the time-out
            // changes nothing.
            refusals = refused ? refusals + 1 : 0;
            // The index goes round the list, so a run as long as the list has covered every
            // address. With two addresses, a refusal followed by a time-out sets the run back to
            // 0.
            if (refusals >= addresses.size()) return kErrorTimeout;
            index = (index + 1) % addresses.size();
        }
        if (!KeepWaiting(poll)) return kErrorTimeout;
        // Keeps attempts that fail at once from spinning the processor until the time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        elapsed = MonotonicMs() - start;
    } while (elapsed < timeout_ms);
    return kErrorTimeout;
}

int TcpConnection::ConnectViaProxy(const ProxyInfo& proxy, const std::string& host, int port, int timeout_ms,
                                   const CancelPoll* poll) {
    if (proxy.host.empty()) return ConnectDirect(host, port, timeout_ms, poll);
    // The target goes into the request line: it must be a plain host and port.
    if (!IsValidHostName(host) || !IsValidPort(port)) return kErrorTimeout;
    // A line break in the value would end its header line and turn the rest into further lines of
    // the request.
    if (proxy.authorization.find_first_of("\r\n") != std::string::npos) return kErrorTimeout;
    Close();
    int rc = ConnectDirect(proxy.host, proxy.port, timeout_ms, poll);
    if (rc != 0) return rc;

    std::string request = BuildConnectRequest(host, port, proxy.authorization);
    rc = SendAll(reinterpret_cast<const uint8_t*>(request.data()), request.size(), poll);
    Platform::WipeSecret(request);  // it carried the proxy's credentials
    if (rc != 0) {
        Close();
        return kErrorTimeout;
    }
    // One byte at a time: nothing after the blank line is taken, so the
    // tunnel's first byte is the server's.
    std::string header;
    // The whole answer has an end too, however slowly it trickles.
    ReplyDeadline deadline(kProxyReadTimeoutMs);
    const int silence = SilenceLimit(kProxyReadTimeoutMs, poll);
    while (header.find("\r\n\r\n") == std::string::npos) {
        if (header.size() > kProxyHeaderLimit) {
            Close();
            return kErrorTimeout;
        }
        uint8_t byte = 0;
        rc = ReceiveWithin(&byte, 1, silence, deadline.Extend(1), poll);
        if (rc != 0) {
            Close();
            return kErrorTimeout;
        }
        header.push_back(static_cast<char>(byte));
    }
    if (IsTunnelEstablished(header)) return 0;
    Close();
    return kErrorTimeout;
}

// The time-out limits each wait, not the whole read, and starts anew after every piece received. A
// count of 0 succeeds even without a socket.
int TcpConnection::ReceiveExact(uint8_t* buffer, size_t count, int timeout_ms, const CancelPoll* poll) {
    size_t done = 0;
    while (done < count) {
        if (socket_ < 0) return kErrorNotConnected;
        ssize_t n = ::recv(socket_, buffer + done, count - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            // The count asked for is above 0 here, so 0 means that the peer closed its side; that
            // gets its own status, apart from a time-out.
            return kErrorNotConnected;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int wait = ReceiveWait(timeout_ms);
            if (wait < 0 || !WaitReady(wait, false, poll)) return kErrorTimeout;
        } else {
            SaveErrno();
            return kErrorTimeout;
        }
    }
    return 0;
}

int TcpConnection::ReceiveWithin(uint8_t* buffer, size_t count, int silence_ms, int64_t deadline_ms,
                                 const CancelPoll* poll) {
    size_t done = 0;
    // Moves on with every piece received, while deadline_ms stays fixed. With a silence of 3000
    // and a deadline 5000 ms away, bytes at 2900 and 5800 keep the silence rule, yet the read ends
    // at 5000.
    int64_t silence_end = MonotonicMs() + silence_ms;
    while (done < count) {
        if (socket_ < 0) return kErrorNotConnected;
        ssize_t n = ::recv(socket_, buffer + done, count - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            silence_end = MonotonicMs() + silence_ms;
            continue;
        }
        if (n == 0) return kErrorNotConnected;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SaveErrno();
            return kErrorTimeout;
        }
        // Reached only when recv found nothing, so bytes that have already arrived are still taken
        // after the deadline.
        const int64_t left = std::min(silence_end, deadline_ms) - MonotonicMs();
        if (left <= 0 || !KeepWaiting(poll)) return kErrorTimeout;
        // A readable socket, an error or a hang-up: the next recv tells which.
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kStepMs))) < 0 && errno != EINTR) {
            SaveErrno();
            return kErrorTimeout;
        }
    }
    return 0;
}

int TcpConnection::SendAll(const uint8_t* data, size_t count, const CancelPoll* poll) {
    size_t done = 0;
    while (done < count) {
        if (socket_ < 0) return kErrorTimeout;
        ssize_t n = ::send(socket_, data + done, count - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Each time the send buffer is full a new wait of 10000 ms begins, so a long message
            // may take longer in all as long as the peer keeps reading.
            if (!WaitReady(kSendWaitMs, true, poll)) return kErrorTimeout;
        } else {
            SaveErrno();
            return kErrorTimeout;
        }
    }
    return 0;
}

}  // namespace Varnock
