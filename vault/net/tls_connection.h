// TLS over a TCP connection (straight, or through the proxy's tunnel), with
// the server's certificate chain and host name verified.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>

#include "vault/net/net_connection.h"

namespace Varnock {

class TlsConnection : public NetConnection {
public:
    TlsConnection();
    ~TlsConnection() override { Close(); }
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    bool IsOpen() const override { return ssl_ != nullptr; }
    // Through a tunnel the handshake always has 3000 ms, whatever the time-out.
    int ConnectViaProxy(const ProxyInfo& proxy, const std::string& host, int port, int timeout_ms,
                        const CancelPoll* poll) override;
    // The time-out covers the TCP connect and the handshake; the handshake
    // also ends at a reply's deadline (ReplyDeadline), however long the time-out.
    int ConnectDirect(const std::string& host, int port, int timeout_ms, const CancelPoll* poll) override;
    void Close() override;
    // A connection closed by the server gives 1460, as every other failure.
    int ReceiveExact(uint8_t* buffer, size_t count, int timeout_ms, const CancelPoll* poll) override;
    int SendAll(const uint8_t* data, size_t count, const CancelPoll* poll) override;
    int IsTls() const override { return 1; }

    // Why the last handshake failed (OpenSSL's verification result), for logs.
    long LastVerifyResult() const { return last_verify_result_; }

private:
    // Sets up the session over `fd` (taken over) and shakes hands for at most
    // `handshake_ms` and until `deadline_ms` (monotonic). Failures that a
    // retry cannot mend (certificate, host name, protocol) end at once.
    int StartSession(int fd, const std::string& host, int64_t deadline_ms, int handshake_ms,
                     const CancelPoll* poll);
    bool WaitIo(int error, int timeout_ms, const CancelPoll* poll);

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    long last_verify_result_ = X509_V_OK;
};

}  // namespace Varnock
