// The server side of one test connection: plain TCP or TLS, blocking.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "testkit/test_pki.h"

namespace Testkit {

class ServerStream {
public:
    virtual ~ServerStream() = default;
    virtual bool Read(uint8_t* buffer, size_t count) = 0;
    virtual bool Write(const uint8_t* data, size_t count) = 0;
};

class PlainStream : public ServerStream {
public:
    explicit PlainStream(int fd) : fd_(fd) {}
    bool Read(uint8_t* buffer, size_t count) override;
    bool Write(const uint8_t* data, size_t count) override;

private:
    int fd_;  // not owned
};

// A TLS server context with one certificate; Accept runs the handshake.
class TlsServer {
public:
    TlsServer() = default;
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    bool Init(const CertifiedKey& identity);
    // Null when the handshake fails (for example a client that speaks
    // something else first).
    std::unique_ptr<ServerStream> Accept(int fd) const;

private:
    SSL_CTX* context_ = nullptr;
};

}  // namespace Testkit
