/*
 * Carries the server's end of a test connection over plain TCP or TLS behind one interface of
 * exact-count reads and writes. The plain stream hands its descriptor to helper functions, while
 * the TLS stream drives an OpenSSL session that Accept returns once the handshake is done. Init
 * must succeed before the first Accept, since it creates the context the sessions are made from.
 */
#include "testkit/server_stream.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "testkit/loopback_listener.h"

namespace Testkit {
namespace {

class TlsStream : public ServerStream {
public:
    explicit TlsStream(SSL* ssl) : ssl_(ssl) {}
    ~TlsStream() override {
        // Sends the close notice before the session is freed; the descriptor stays open, as
        // SSL_set_fd does not take it over.
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    bool Read(uint8_t* buffer, size_t count) override {
        size_t done = 0;
        while (done < count) {
            size_t n = 0;
            // One call may return fewer bytes than asked: with 10 wanted and 4 received, the next
            // pass asks for 6 at offset 4.
            if (SSL_read_ex(ssl_, buffer + done, count - done, &n) != 1) return false;
            done += n;
        }
        return true;
    }
    bool Write(const uint8_t* data, size_t count) override {
        size_t n = 0;
        return count == 0 || (SSL_write_ex(ssl_, data, count, &n) == 1 && n == count);
    }

private:
    SSL* ssl_;
};

}  // namespace

bool PlainStream::Read(uint8_t* buffer, size_t count) {
    return ReadExact(fd_, buffer, count);
}
bool PlainStream::Write(const uint8_t* data, size_t count) {
    return WriteAll(fd_, data, count);
}

TlsServer::~TlsServer() {
    SSL_CTX_free(context_);
}

bool TlsServer::Init(const CertifiedKey& identity) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr) return false;
    BIO* cert_bio = BIO_new_mem_buf(identity.cert_pem.data(), static_cast<int>(identity.cert_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(context_, cert) == 1 &&
              SSL_CTX_use_PrivateKey(context_, key) == 1;
    // On success the context holds its own references, so the local ones are released on both
    // paths.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return ok;
}

std::unique_ptr<ServerStream> TlsServer::Accept(int fd) const {
    SSL* ssl = SSL_new(context_);
    if (ssl == nullptr) return nullptr;
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        // The error queue belongs to the thread, and entries left in it could mislead a later SSL
        // call there.
        ERR_clear_error();
        SSL_free(ssl);
        return nullptr;
    }
    return std::make_unique<TlsStream>(ssl);
}

}  // namespace Testkit
