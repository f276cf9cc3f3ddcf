/*
 * Runs a TlsConnection against servers inside the test process, on loopback ports. Each test
 * starts its server first, because the client needs the port it listens on, and then connects
 * directly or through a proxy. Where the connect succeeds, a text goes through the echo server and
 * must come back unchanged. Where it fails, the connection must be left closed.
 */
#include "vault/net/tls_connection.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "tests/vault/round_trip.h"
#include "testkit/connect_proxy.h"
#include "testkit/loopback_listener.h"
#include "testkit/server_stream.h"
#include "testkit/test_pki.h"
#include "vault/status.h"

namespace Varnock {
namespace {

using Testkit::CertifiedKey;
using Testkit::TestPki;

// A TLS echo server with the given identity.
class TlsEcho {
public:
    explicit TlsEcho(const CertifiedKey& identity) {
        // The && keeps the listener from starting when the identity cannot be loaded, so ok()
        // covers both steps.
        ok_ = tls_.Init(identity) && listener_.Start([this](int fd) {
            auto stream = tls_.Accept(fd);
            uint8_t b = 0;
            // Echoes one byte at a time, so no message length is needed. The loop ends when Accept
            // gives no stream or when a read or write fails.
            while (stream && stream->Read(&b, 1) && stream->Write(&b, 1)) {
            }
        });
    }
    bool ok() const { return ok_; }
    int Port() const { return listener_.Port(); }

private:
    bool ok_ = false;
    // Declared before listener_ and so destroyed after it, because the listener's handler calls
    // tls_.
    Testkit::TlsServer tls_;
    Testkit::LoopbackListener listener_;
};

TEST(TlsConnection, VerifiesTheTestAuthority) {
    TlsEcho server(TestPki::Get().Issue("localhost"));
    ASSERT_TRUE(server.ok());
    TlsConnection c;
    EXPECT_EQ(c.IsTls(), 1);
    ASSERT_EQ(c.ConnectDirect("localhost", server.Port(), kConnectMs, nullptr), 0);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(RoundTrip(c, "secret"), "secret");
    for (int i = 0; i < 3; ++i) {  // the object reconnects with a fresh context each time
        c.Close();
        EXPECT_FALSE(c.IsOpen());
        ASSERT_EQ(c.ConnectDirect("localhost", server.Port(), kConnectMs, nullptr), 0);
    }
    EXPECT_EQ(RoundTrip(c, "again"), "again");
}

TEST(TlsConnection, ChecksTheServersNameThroughAProxy) {
    TlsEcho server(TestPki::Get().Issue("localhost"));
    ASSERT_TRUE(server.ok());
    Testkit::ConnectProxy proxy(Testkit::ConnectProxy::Mode::kTunnel);
    ASSERT_TRUE(proxy.Start());
    TlsConnection c;
    ASSERT_EQ(
        c.ConnectViaProxy({"127.0.0.1", proxy.Port(), ""}, "localhost", server.Port(), kConnectMs, nullptr),
        0);
    EXPECT_EQ(RoundTrip(c, "tunnel"), "tunnel");
}

// Failures that no retry can mend end the handshake at once, not at the
// (deliberately long) time-out.
TEST(TlsConnection, RefusesWrongHostAndUntrustedCertificate) {
    // Each certificate breaks one check: the first comes from the test authority but names another
    // host, the second names localhost but is signed by itself.
    const struct {
        const char* name;
        CertifiedKey identity;
        long verify_result;
    } cases[] = {
        {"certificate names another host", TestPki::Get().Issue("other.test"), X509_V_ERR_HOSTNAME_MISMATCH},
        {"self-signed certificate", TestPki::SelfSigned("localhost"), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsEcho server(c.identity);
        ASSERT_TRUE(server.ok());
        TlsConnection tls;
        // A refused certificate also returns the time-out code, so only LastVerifyResult tells the
        // two causes apart.
        EXPECT_EQ(tls.ConnectDirect("localhost", server.Port(), 120000, nullptr), kErrorTimeout);
        EXPECT_FALSE(tls.IsOpen());
        EXPECT_EQ(tls.LastVerifyResult(), c.verify_result);
    }
}

TEST(TlsConnection, ServerThatIsNotTlsFails) {
    Testkit::LoopbackListener plain;
    ASSERT_TRUE(plain.Start([](int fd) { Testkit::WriteAll(fd, "not tls at all\r\n\r\n"); }));
    TlsConnection c;
    EXPECT_EQ(c.ConnectDirect("localhost", plain.Port(), 120000, nullptr), kErrorTimeout);
    EXPECT_FALSE(c.IsOpen());
}

}  // namespace
}  // namespace Varnock
