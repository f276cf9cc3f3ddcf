/*
 * Makes a key, puts it in a self-signed certificate and either returns the certificate's DER form
 * or packs both into a PKCS#12 file. The expected contents are read from the generated key and
 * certificate, not from the finished file, so a test can compare a reader's result with an
 * independent source. Failures come back as empty values or false, and the owning pointer types
 * release the OpenSSL objects on every return.
 */
#include "testkit/test_pfx.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace Testkit {
namespace {

// The free function is part of the type, so an empty pointer such as Key() can be made without
// passing a deleter, as the failure returns do.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using LibCtx = std::unique_ptr<OSSL_LIB_CTX, Deleter<OSSL_LIB_CTX, OSSL_LIB_CTX_free>>;
// OSSL_PROVIDER_unload returns an int, so it does not fit the void function that Deleter takes.
struct ProviderUnload {
    void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};

// Reads one number of the key as big-endian bytes, or gives an empty vector if the key lacks it.
// The length is the least that holds the value, so leading zero bytes are dropped; HasShortPart
// depends on that. OpenSSL allocates the BIGNUM because bn starts null, and it is freed here.
std::vector<uint8_t> Number(const EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
    std::vector<uint8_t> out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

// The order is fixed: HasShortPart picks d, dp, dq and qinv by their positions 2, 5, 6 and 7, and
// PfxContents promises the same order to tests.
const char* const kRsaNumbers[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                   OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                   OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
const char* const kEcNumbers[] = {OSSL_PKEY_PARAM_PRIV_KEY, OSSL_PKEY_PARAM_EC_PUB_X,
                                  OSSL_PKEY_PARAM_EC_PUB_Y};

std::vector<std::vector<uint8_t>> Numbers(const EVP_PKEY* key, bool rsa) {
    std::vector<std::vector<uint8_t>> out;
    if (rsa) {
        for (const char* name : kRsaNumbers) out.push_back(Number(key, name));
    } else {
        for (const char* name : kEcNumbers) out.push_back(Number(key, name));
    }
    return out;
}

// d, dp, dq or qinv shorter than its full width.
bool HasShortPart(const EVP_PKEY* key, int bits) {
    const std::vector<std::vector<uint8_t>> n = Numbers(key, true);
    // For 2048 bits the full width is 256 bytes for d and 128 for the other three, so a d of 255
    // bytes counts as short.
    const size_t full = static_cast<size_t>(bits) / 8;
    return n[2].size() < full || n[5].size() < full / 2 || n[6].size() < full / 2 || n[7].size() < full / 2;
}

Key NewKey(const PfxSpec& spec) {
    if (spec.keyType == "EC") return Key(EVP_EC_gen(spec.curve.c_str()));
    // EVP_RSA_gen takes only a size, so another number of primes needs a key generation context.
    // shortPrivatePart has no effect on this path.
    if (spec.rsaPrimes != 2) {
        std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> ctx(
            EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        EVP_PKEY* key = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), spec.rsaBits) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_primes(ctx.get(), spec.rsaPrimes) <= 0 ||
            EVP_PKEY_keygen(ctx.get(), &key) <= 0)
            return Key();
        return Key(key);
    }
    // Without shortPrivatePart the first key is returned. With it, keys are drawn until one has a
    // short number, and after 5000 tries the result is an empty key. A failed generation also ends
    // the loop, with the null key as the result.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        Key key(EVP_RSA_gen(static_cast<unsigned>(spec.rsaBits)));
        if (!key || !spec.shortPrivatePart || HasShortPart(key.get(), spec.rsaBits)) return key;
    }
    return Key();
}

Cert SelfSigned(EVP_PKEY* key, const std::vector<std::string>& commonNames) {
    Cert cert(X509_new());
    X509_set_version(cert.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 0x1234);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tests"), -1,
                               -1, 0);
    // Position -1 with set 0 appends each name as an entry of its own, so several common names
    // keep their order.
    for (const std::string& cn : commonNames)
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    // The issuer is a copy of the subject as it stands now, so all names must have been added
    // before this.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key);
    // The signature covers every field set above, so it has to come last.
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return Cert();
    return cert;
}

std::vector<uint8_t> Der(X509* cert) {
    // The first call only measures the length. The second writes the bytes and moves p past them,
    // which is why it gets a pointer of its own.
    std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(cert, nullptr)));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    return der;
}

}  // namespace

std::vector<uint8_t> MakeCertificateDer(const PfxSpec& spec) {
    Key key = NewKey(spec);
    if (!key) return {};
    Cert cert = SelfSigned(key.get(), spec.commonNames);
    return cert ? Der(cert.get()) : std::vector<uint8_t>{};
}

std::vector<uint8_t> PadLeft(const std::vector<uint8_t>& bytes, size_t width) {
    // Input already as wide as width or wider comes back unchanged and is never cut: two bytes at
    // width 4 get two zeros in front, five bytes get none.
    std::vector<uint8_t> out(width > bytes.size() ? width - bytes.size() : 0, 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

bool WritePfxFile(const std::string& path, const PfxSpec& spec, PfxContents& contents) {
    Key key = NewKey(spec);
    if (!key) return false;
    Cert cert = SelfSigned(key.get(), spec.commonNames);
    if (!cert) return false;
    // The contents are filled before the file is made, so they may be set even when the result is
    // false. The key's numbers are recorded also when withKey is false and the file holds no key.
    contents.certificateDer = Der(cert.get());
    contents.numbers = Numbers(key.get(), spec.keyType != "EC");

    LibCtx legacy;
    // Declared after the context so that they are destroyed before it: the providers must be
    // unloaded while their context still exists.
    std::unique_ptr<OSSL_PROVIDER, ProviderUnload> providers[2];
    int keyPbe = 0, certPbe = 0;  // the library's defaults
    if (spec.legacyRc2) {
        legacy.reset(OSSL_LIB_CTX_new());
        if (!legacy) return false;
        // RC2 comes from the legacy provider. Loading a provider explicitly stops OpenSSL from
        // adding the default one by itself, so both are loaded here.
        providers[0].reset(OSSL_PROVIDER_load(legacy.get(), "default"));
        providers[1].reset(OSSL_PROVIDER_load(legacy.get(), "legacy"));
        if (!providers[0] || !providers[1]) return false;
        keyPbe = NID_pbe_WithSHA1And40BitRC2_CBC;
        certPbe = NID_pbe_WithSHA1And40BitRC2_CBC;
    }
    // When legacyRc2 is off, the library context is null, which means the process's default
    // context.
    Pkcs12 p12(PKCS12_create_ex(spec.noPassword ? nullptr : spec.password.c_str(), "test",
                                spec.withKey ? key.get() : nullptr, cert.get(), nullptr, keyPbe, certPbe, 0,
                                0, 0, legacy.get(), nullptr));
    if (!p12) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = i2d_PKCS12_fp(file, p12.get()) == 1;
    // fclose is evaluated first, so the file is closed even after a failed write, and an error
    // while flushing the last bytes also gives false.
    return std::fclose(file) == 0 && written;
}

}  // namespace Testkit
