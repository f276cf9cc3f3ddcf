/*
 * Acts as a small certificate authority for TLS tests. Building a TestPki makes a CA key and
 * certificate, keeps them as PEM text and hands the certificate to the vault's TLS trust through a
 * temporary file. Get does this once per process, and Issue then reads the PEM back to sign a
 * server certificate for a name. SelfSigned bypasses the CA, and all certificates are put together
 * in MakeCert.
 */
#include "testkit/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vault/net/tls_trust.h"

namespace Testkit {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key NewKey() {
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied before BIO_free releases it.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string ToPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and KeyFromPem can read it without a
    // password.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

Key KeyFromPem(const std::string& pem) {
    // The BIO reads straight from the string's memory without copying it, so pem must stay alive
    // until BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), EVP_PKEY_free);
    BIO_free(bio);
    return key;
}

Cert CertFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr), X509_free);
    BIO_free(bio);
    return cert;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // The context tells OpenSSL which certificates a value refers to: "hash" is computed from the
    // subject's public key, so MakeCert sets that key before adding extensions.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signs `key`'s certificate for `name` with `issuer_key` (self-signed when
// `issuer` is null).
Cert MakeCert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
    static long serial = 1;
    Cert cert(X509_new(), X509_free);
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    // The process id sits above the low 16 bits, so test processes running side by side get
    // different serials: process 3 starts at 3 * 65536 + 1 = 196609.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++ + (static_cast<long>(getpid()) << 16));
    // Valid from an hour ago until a week from now, so a peer whose clock is a little behind still
    // accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer, so the common name must already
    // be in place.
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (ca) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // A loopback server answers as 127.0.0.1 too: tests use it as a second site.
        const std::string names = "DNS:" + name + (name == "localhost" ? ",IP:127.0.0.1" : "");
        AddExtension(cert.get(), signer, NID_subject_alt_name, names.c_str());
    }
    // Signing comes last because a later change to the certificate would make the signature
    // invalid.
    X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256());
    return cert;
}

}  // namespace

TestPki::TestPki() {
    Key key = NewKey();
    Cert cert = MakeCert(key.get(), "Tolvane Test CA", nullptr, nullptr, true);
    ca_ = {ToPem(cert.get()), ToPem(key.get())};
    char path[] = "/tmp/tolvane-test-ca-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        ssize_t written = write(fd, ca_.cert_pem.data(), ca_.cert_pem.size());
        close(fd);
        // The path is kept only after a complete write, so ca_file_ is never set to a file with
        // half a certificate.
        if (written == static_cast<ssize_t>(ca_.cert_pem.size())) ca_file_ = path;
    }
    Varnock::AddTrustedCertificateFile(ca_file_);
}

const TestPki& TestPki::Get() {
    // The object is never deleted, so the reference stays valid until the process ends, even in
    // destructors of other statics.
    static const TestPki* pki = [] {
        auto* p = new TestPki();
        // atexit takes a plain function, so the lambda can't capture the path and reads it from a
        // static. That static is built before the handler is registered, so it is still alive when
        // the handler runs at exit.
        static std::string file = p->ca_file_;
        std::atexit([] { std::remove(file.c_str()); });
        return p;
    }();
    return *pki;
}

CertifiedKey TestPki::Issue(const std::string& dns_name) const {
    Key ca_key = KeyFromPem(ca_.key_pem);
    Cert ca_cert = CertFromPem(ca_.cert_pem);
    // Each call makes a fresh key, so two certificates for the same name don't share one.
    Key key = NewKey();
    Cert cert = MakeCert(key.get(), dns_name, ca_cert.get(), ca_key.get(), false);
    return {ToPem(cert.get()), ToPem(key.get())};
}

CertifiedKey TestPki::SelfSigned(const std::string& dns_name) {
    Key key = NewKey();
    // With no issuer the certificate is signed by its own key, so a client that trusts only the
    // test CA finds no chain to it.
    Cert cert = MakeCert(key.get(), dns_name, nullptr, nullptr, false);
    return {ToPem(cert.get()), ToPem(key.get())};
}

}  // namespace Testkit
