/*
 * Runs a TLS client session over a socket that TcpConnection has connected. Both connect methods
 * take the descriptor out of a temporary TcpConnection and pass it to StartSession, which sets up
 * trust and the expected host name before the handshake. From then on this class owns descriptor,
 * context and session, and Close releases all three. The read and send loops try OpenSSL first and
 * wait on the socket only when it asks for that.
 */
#include "vault/net/tls_connection.h"

#include <openssl/err.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "vault/net/reply_deadline.h"
#include "vault/net/socket_support.h"
#include "vault/status.h"
#include "vault/net/tcp_connection.h"
#include "vault/net/tls_trust.h"

namespace Varnock {
namespace {

constexpr int kTunnelHandshakeMs = 3000;
constexpr int kSendWaitMs = 10000;
constexpr int kStepMs = 20;

}  // namespace

TlsConnection::TlsConnection() {
    IgnoreSigpipe();
    OPENSSL_init_ssl(0, nullptr);  // idempotent
}

void TlsConnection::Close() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    // SSL_set_fd leaves closing the descriptor to the caller, so freeing the session does not
    // close it.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int TlsConnection::ConnectDirect(const std::string& host, int port, int timeout_ms, const CancelPoll* poll) {
    Close();
    const int64_t start = MonotonicMs();
    TcpConnection tcp;
    if (tcp.ConnectDirect(host, port, timeout_ms, poll) != 0) return kErrorTimeout;
    return StartSession(tcp.ReleaseSocket(), host, start + timeout_ms, timeout_ms, poll);
}

int TlsConnection::ConnectViaProxy(const ProxyInfo& proxy, const std::string& host, int port, int timeout_ms,
                                   const CancelPoll* poll) {
    if (proxy.host.empty()) return ConnectDirect(host, port, timeout_ms, poll);
    Close();
    TcpConnection tunnel;
    if (tunnel.ConnectViaProxy(proxy, host, port, timeout_ms, poll) != 0) return kErrorTimeout;
    // The name checked is the server's, not the proxy's.
    return StartSession(tunnel.ReleaseSocket(), host, INT64_MAX, kTunnelHandshakeMs, poll);
}

int TlsConnection::StartSession(int fd, const std::string& host, int64_t deadline_ms, int handshake_ms,
                                const CancelPoll* poll) {
    // Stored before anything can fail, so that Close on each error path also closes the socket.
    fd_ = fd;
    last_verify_result_ = X509_V_OK;
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) {
        Close();
        return kErrorTimeout;
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // Reads take what the socket holds, several records at a time, instead of
    // one system call per record header and per record.
    SSL_CTX_set_read_ahead(context_, 1);
    // Must come before SSL_new, which copies the verify mode from the context. If no roots could
    // be loaded, verification stays on and the handshake fails.
    ConfigureTrust(context_);
    ssl_ = SSL_new(context_);
    if (ssl_ == nullptr || !ExpectHostName(ssl_, host) || SSL_set_fd(ssl_, fd_) != 1) {
        Close();
        return kErrorTimeout;
    }
    SSL_set_mode(ssl_, SSL_MODE_AUTO_RETRY);
    // The server's side of the handshake is a reply like any other: it has
    // an end however slowly it trickles, whatever time the caller allows.
    ReplyDeadline reply(kTunnelHandshakeMs);
    // With a time-out of 10000 and a TCP connect that took 4000, the first term leaves 6000 and
    // the second 10000. Through a proxy the first is INT64_MAX and sets no limit.
    deadline_ms = std::min({deadline_ms, MonotonicMs() + handshake_ms, reply.Extend(0)});
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where an old entry would make a
        // mere wish to wait look like a failure.
        ERR_clear_error();
        int rc = SSL_connect(ssl_);
        if (rc == 1) return 0;
        int error = SSL_get_error(ssl_, rc);
        int64_t left = deadline_ms - MonotonicMs();
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || left <= 0 ||
            !KeepWaiting(poll)) {
            // Read before Close frees the session that holds it.
            last_verify_result_ = SSL_get_verify_result(ssl_);
            ERR_clear_error();
            Close();
            return kErrorTimeout;
        }
        pollfd p{fd_, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kStepMs)));
    }
}

// The direction comes from OpenSSL, not from the caller's operation, since a read may need to
// write and a write to read.
bool TlsConnection::WaitIo(int error, int timeout_ms, const CancelPoll* poll) {
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    return WaitSocketReady(fd_, timeout_ms, error == SSL_ERROR_WANT_WRITE, poll);
}

int TlsConnection::ReceiveExact(uint8_t* buffer, size_t count, int timeout_ms, const CancelPoll* poll) {
    size_t done = 0;
    while (done < count) {
        if (ssl_ == nullptr) return kErrorTimeout;
        size_t n = 0;
        ERR_clear_error();
        // Tried before any wait because OpenSSL may already hold decrypted or read-ahead bytes,
        // which polling the socket would not show.
        int rc = SSL_read_ex(ssl_, buffer + done, count - done, &n);
        if (rc == 1) {
            done += n;
            continue;
        }
        const int wait = ReceiveWait(timeout_ms);
        if (wait < 0 || !WaitIo(SSL_get_error(ssl_, rc), wait, poll)) {
            ERR_clear_error();
            return kErrorTimeout;
        }
    }
    return 0;
}

int TlsConnection::SendAll(const uint8_t* data, size_t count, const CancelPoll* poll) {
    size_t done = 0;
    while (done < count) {
        if (ssl_ == nullptr) return kErrorTimeout;
        size_t n = 0;
        ERR_clear_error();
        // After a wait OpenSSL expects the same data again; done has not moved, so pointer and
        // length are unchanged.
        int rc = SSL_write_ex(ssl_, data + done, count - done, &n);
        if (rc == 1) {
            done += n;
            continue;
        }
        if (!WaitIo(SSL_get_error(ssl_, rc), kSendWaitMs, poll)) {
            ERR_clear_error();
            return kErrorTimeout;
        }
    }
    return 0;
}

}  // namespace Varnock
