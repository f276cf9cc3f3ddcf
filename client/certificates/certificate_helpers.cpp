/*
 * Converts between the bytes a token slot stores, DER certificates and PKCS#12 files, with OpenSSL
 * for parsing and zlib for gzip. Reading goes from the stored bytes through UnwrapCertificate to
 * DER, then through d2i_X509 to the summary. Importing goes the other way: the file is decoded and
 * its password tested, the key pair is checked and cut into fixed-width parts, and the certificate
 * is encoded again and compressed. OpenSSL objects belong to the unique_ptr aliases, so an early
 * return frees them. The one lasting state is the pair of providers loaded by the first import.
 */
#include "client/certificates/certificate_helpers.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "token/card/tlv.h"

namespace Varnock {
namespace {

constexpr uint32_t kTagCertificate = 0x70;
// Output grows by this much per inflate call, so a small certificate does not take the full 64
// KiB.
constexpr size_t kInflateStep = 2048;

// Makes a deleter type of an OpenSSL free function, so that no function pointer is stored in the
// smart pointers. SecretBnPtr uses BN_clear_free, which wipes the number before its memory is
// released, because private key parts pass through it.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using KeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using SecretBnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;

// Files written with the old RC2-40 encryption need the legacy provider.
// Loading it explicitly stops the default provider from being loaded on
// first use, so "default" goes first; both stay for the life of the program,
// so that the program's other uses of the library (TLS, digests) keep
// working.
void LoadProviders() {
    struct Providers {
        OSSL_PROVIDER* base;
        OSSL_PROVIDER* legacy;  // missing: legacy files stay unreadable
    };
    // Braced initialisation runs in order; the handles are held for good.
    static const Providers providers{OSSL_PROVIDER_load(nullptr, "default"),
                                     OSSL_PROVIDER_load(nullptr, "legacy")};
    (void)providers;
}

// The gzip data inflated in steps up to kMaxStoredCertificate; empty unless
// the stream ends within that.
std::vector<uint8_t> Gunzip(const uint8_t* data, size_t length) {
    std::vector<uint8_t> out;
    z_stream stream{};
    // 31 is 15 for the largest window plus 16, which makes zlib expect a gzip header and trailer.
    // The length limit is there because avail_in holds 32 bits.
    if (length == 0 || length > UINT32_MAX || inflateInit2(&stream, 31) != Z_OK) return out;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    int rc = Z_OK;
    // For 5000 bytes of content the buffer grows to 2048, 4096 and 6144; the third call ends the
    // stream with 1144 bytes unused, and the last resize cuts the vector to 5000.
    while (rc == Z_OK && out.size() < kMaxStoredCertificate) {
        const size_t used = out.size();
        out.resize(std::min(used + kInflateStep, kMaxStoredCertificate));
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(out.size() - used);
        rc = inflate(&stream, Z_FINISH);
        // With Z_FINISH, Z_BUF_ERROR can mean a full output buffer or input that ended early.
        // Truncated input leaves output room, keeps the error and so ends the loop.
        if (rc == Z_BUF_ERROR && stream.avail_out == 0) rc = Z_OK;  // only out of room
        out.resize(out.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    // When the limit is reached before the end of the stream, rc is still Z_OK; that partial
    // output is dropped just as after an error.
    if (rc != Z_STREAM_END) out.clear();
    return out;
}

// gzip data (RFC 1952's magic). A certificate (30) or its wrapper (70)
// never starts so; its bytes may still read as objects, one of them tag 70.
bool IsGzip(const uint8_t* data, size_t length) {
    return length >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

// The value of the first tag-70 object of the range, when it has one.
bool FindCertificateValue(const uint8_t* data, size_t length, const uint8_t*& value, size_t& valueLength) {
    TlvReader reader(data, length, true);
    while (reader.Next()) {
        if (reader.Tag() != kTagCertificate) continue;
        // An empty first object ends the search, even if a later one has a value. The two results
        // are written only on success.
        if (reader.ValueLength() == 0) return false;
        value = reader.Value();
        valueLength = reader.ValueLength();
        return true;
    }
    return false;
}

// A number's big-endian bytes at exactly `width`; false when it is longer.
bool FixedWidth(const BIGNUM* number, size_t width, std::vector<uint8_t>& out) {
    // BN_bn2binpad fills up with leading zeros: a P-256 scalar of 31 significant bytes comes out
    // as 32, the first of them 0. A null number, which BnParam returns for a missing parameter,
    // gives false too.
    out.assign(width, 0);
    return number != nullptr &&
           BN_bn2binpad(number, out.data(), static_cast<int>(width)) == static_cast<int>(width);
}

// One number of the key by its parameter name, or null when the key does not have it. The pointer
// goes in as null, so OpenSSL allocates the number and the caller owns it.
SecretBnPtr BnParam(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) return SecretBnPtr();
    return SecretBnPtr(number);
}

// The library's full consistency check of a key pair.
bool KeyPairChecks(EVP_PKEY* key) {
    KeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return ctx && EVP_PKEY_check(ctx.get()) == 1;
}

// A curve may be reported by its OpenSSL name, such as prime256v1, or by its NIST name, such as
// P-256. OBJ_txt2nid knows the first kind and EC_curve_nist2nid the second; a key without a known
// curve name gives NID_undef.
int CurveNid(const EVP_PKEY* key) {
    char name[80] = {};
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) != 1)
        return NID_undef;
    int nid = OBJ_txt2nid(name);
    if (nid == NID_undef) nid = EC_curve_nist2nid(name);
    return nid;
}

// Fills in the algorithm, the exponent and seven numbers of an RSA key. The consistency check
// comes first, so a broken key gives kPfxNoKey whatever its size. After a failure the operation
// may be partly filled.
int FillRsaParts(EVP_PKEY* key, PivSlotOperation& operation, bool rsa1024Only) {
    if (!KeyPairChecks(key)) return kPfxNoKey;
    const int bits = EVP_PKEY_get_bits(key);
    if (bits == 1024) {
        operation.algorithm = kPivRsa1024;
    } else if (bits == 2048 && !rsa1024Only) {
        operation.algorithm = kPivRsa2048;
    } else {
        return kPfxUnsupported;
    }
    // A key of more than two primes has no form the token takes.
    if (BnParam(key, OSSL_PKEY_PARAM_RSA_FACTOR3)) return kPfxUnsupported;
    SecretBnPtr e = BnParam(key, OSSL_PKEY_PARAM_RSA_E);
    // Exponents of more than four bytes are refused before the 32-bit assignment; the usual 65537
    // takes three.
    if (!e || BN_num_bytes(e.get()) > 4) return kPfxUnsupported;
    operation.publicExponent = static_cast<int32_t>(BN_get_word(e.get()));
    // A 2048-bit key has 256 bytes for the modulus and the private exponent and 128 for each of
    // the other numbers; a 1024-bit key has 128 and 64.
    const size_t full = static_cast<size_t>(bits) / 8;
    const size_t half = full / 2;
    struct Part {
        int index;
        const char* name;
        size_t width;
    };
    // Each row ties a place in operation.parts to OpenSSL's name of the number and its width, so
    // the order of the rows has no meaning.
    const Part parts[] = {
        {kPartN, OSSL_PKEY_PARAM_RSA_N, full},
        {kPartD, OSSL_PKEY_PARAM_RSA_D, full},
        {kPartP, OSSL_PKEY_PARAM_RSA_FACTOR1, half},
        {kPartQ, OSSL_PKEY_PARAM_RSA_FACTOR2, half},
        {kPartDp, OSSL_PKEY_PARAM_RSA_EXPONENT1, half},
        {kPartDq, OSSL_PKEY_PARAM_RSA_EXPONENT2, half},
        {kPartQinv, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half},
    };
    for (const Part& part : parts) {
        SecretBnPtr number = BnParam(key, part.name);
        // This also refuses primes of unequal size: a 1100-bit factor of a 2048-bit modulus needs
        // 138 bytes, not 128.
        if (!FixedWidth(number.get(), part.width, operation.parts[part.index])) return kPfxUnsupported;
    }
    return 0;
}

// The EC counterpart of FillRsaParts: the private scalar and both point coordinates, each at the
// width of the curve's field, 32 or 48 bytes. A missing scalar or public point gives
// kPfxBadPassword, while a curve other than these two gives kPfxUnsupported.
int FillEcParts(EVP_PKEY* key, PivSlotOperation& operation) {
    if (!KeyPairChecks(key)) return kPfxNoKey;
    const int nid = CurveNid(key);
    size_t width = 0;
    if (nid == NID_X9_62_prime256v1) {
        operation.algorithm = kPivEccP256;
        width = 32;
    } else if (nid == NID_secp384r1) {
        operation.algorithm = kPivEccP384;
        width = 48;
    } else {
        return kPfxUnsupported;
    }
    SecretBnPtr scalar = BnParam(key, OSSL_PKEY_PARAM_PRIV_KEY);
    // With a null buffer the call only reports the length, which is enough to learn that the key
    // has a public point.
    size_t pointLength = 0;
    if (!scalar ||
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &pointLength) != 1 ||
        pointLength == 0)
        return kPfxBadPassword;
    // A point whose coordinates cannot be read gives no key to write.
    SecretBnPtr x = BnParam(key, OSSL_PKEY_PARAM_EC_PUB_X);
    SecretBnPtr y = BnParam(key, OSSL_PKEY_PARAM_EC_PUB_Y);
    if (!x || !y || !FixedWidth(scalar.get(), width, operation.parts[kPartEccScalar]) ||
        !FixedWidth(x.get(), width, operation.parts[kPartEccX]) ||
        !FixedWidth(y.get(), width, operation.parts[kPartEccY]))
        return kPfxUnsupported;
    return 0;
}

// Opens and reads the file as PKCS#12; 0, kPfxNoFile or kPfxBadPassword.
int ReadPkcs12(const std::string& path, Pkcs12Ptr& out) {
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    // Binary mode matters on Windows, where text mode would alter line-end bytes inside the DER
    // data.
    std::unique_ptr<FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return kPfxNoFile;
    // No password is involved yet: null means that the bytes do not decode as PKCS#12.
    out.reset(d2i_PKCS12_fp(file.get(), nullptr));
    return out ? 0 : kPfxBadPassword;
}

}  // namespace

bool UnwrapCertificate(std::vector<uint8_t>& out, const uint8_t* data, size_t length) {
    // The output is cleared before the input is read, so data must not point into out.
    out.clear();
    if (data == nullptr || length == 0) return false;
    // Nested tag-70 objects are followed down (without recursion: the bytes
    // come from a token) until gzip data; the innermost value is gunzipped,
    // or taken as it is.
    const uint8_t* current = data;
    size_t currentLength = length;
    bool wrapped = false;
    const uint8_t* value = nullptr;
    size_t valueLength = 0;
    // Each pass narrows the range to a value inside it, which is shorter than the object around
    // it, so the loop ends. The gzip test comes first in every pass, because compressed bytes
    // could happen to read as a tag-70 object.
    while (!IsGzip(current, currentLength) && FindCertificateValue(current, currentLength, value, valueLength)) {
        current = value;
        currentLength = valueLength;
        wrapped = true;
    }
    out = Gunzip(current, currentLength);
    // Plain DER fails in Gunzip and is copied from its wrapper here. Damaged gzip data in a
    // wrapper takes the same path and is left for the X.509 parser to refuse. Without a wrapper
    // the result stays empty.
    if (out.empty() && wrapped) out.assign(current, current + currentLength);
    return !out.empty();
}

bool GzipCompress(std::vector<uint8_t>& out, const uint8_t* data, size_t length) {
    z_stream stream{};
    if (length > UINT32_MAX ||
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const size_t start = out.size();
    // deflateBound gives the worst case for a single Z_FINISH call, so deflate needs no loop. It
    // depends on the settings and therefore comes after deflateInit2.
    out.resize(start + deflateBound(&stream, static_cast<uLong>(length)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = out.data() + start;
    stream.avail_out = static_cast<uInt>(out.size() - start);
    if (deflate(&stream, Z_FINISH) == Z_STREAM_END) {
        out.resize(start + stream.total_out);
    } else {
        out.clear();
    }
    deflateEnd(&stream);
    return true;
}

std::string GetCommonNames(const X509_NAME* name) {
    std::string result;
    if (name == nullptr) return result;
    // The search starts behind the given position, so -1 covers the first entry and passing the
    // last hit moves on to the next.
    for (int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1); at >= 0;
         at = X509_NAME_get_index_by_NID(name, NID_commonName, at)) {
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, value);
        // An entry that does not convert leaves the text of an earlier one in place.
        if (length < 0) continue;
        result.assign(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
        OPENSSL_free(utf8);
    }
    return result;
}

uint8_t GetCertificateAlgorithm(const X509_PUBKEY* key) {
    // The key is only lent by the X509_PUBKEY and must not be freed here. It is null when OpenSSL
    // cannot decode it, which ends like a null argument.
    EVP_PKEY* pkey = key != nullptr ? X509_PUBKEY_get0(key) : nullptr;
    if (pkey == nullptr) return kNoPivAlgorithm;
    if (EVP_PKEY_is_a(pkey, "RSA")) {
        switch (EVP_PKEY_get_bits(pkey)) {
            case 1024:
                return kPivRsa1024;
            case 2048:
                return kPivRsa2048;
            default:
                return kNoPivAlgorithm;
        }
    }
    if (EVP_PKEY_is_a(pkey, "EC")) {
        switch (CurveNid(pkey)) {
            case NID_X9_62_prime256v1:
                return kPivEccP256;
            case NID_secp384r1:
                return kPivEccP384;
            default:
                return kNoPivAlgorithm;
        }
    }
    return kNoPivAlgorithm;
}

const char* KeyTypeText(uint8_t algorithm) {
    switch (algorithm) {
        case kPivRsa1024:
            return "RSA-1024";
        case kPivRsa2048:
            return "RSA-2048";
        case kPivEccP256:
            return "ECC P256";
        case kPivEccP384:
            return "ECC P384";
        default:
            return "N/A";
    }
}

std::vector<uint8_t> StoredCertificateDer(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> der;
    if (!UnwrapCertificate(der, bytes)) der = bytes;
    return der;
}

bool ParseCertificateSummary(const std::vector<uint8_t>& bytes, CertificateSummary& summary) {
    if (bytes.empty()) return false;
    const std::vector<uint8_t> der = StoredCertificateDer(bytes);
    // d2i_X509 moves the pointer it is given, hence the separate variable. The summary is written
    // only after the parse has succeeded.
    const unsigned char* p = der.data();
    CertPtr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!certificate) return false;
    summary.algorithm = GetCertificateAlgorithm(X509_get_X509_PUBKEY(certificate.get()));
    summary.keyType = KeyTypeText(summary.algorithm);
    summary.commonName = GetCommonNames(X509_get_subject_name(certificate.get()));
    return true;
}

int ImportPfxFile(const std::string& path, const std::string& password, PivSlotOperation& operation,
                  bool rsa1024Only) {
    LoadProviders();
    Pkcs12Ptr p12;
    if (int rc = ReadPkcs12(path, p12); rc != 0) return rc;
    // An empty password is written as "" by some programs and as none by others.
    const char* pass = password.c_str();
    // The MAC is tested on its own because PKCS12_parse returns 0 for a wrong password and for
    // unreadable contents alike. Once it has passed, a failed parse can be reported as
    // kPfxUnsupported.
    if (PKCS12_verify_mac(p12.get(), pass, static_cast<int>(password.size())) != 1) {
        // The two forms of an empty password give different MACs: "" is hashed as two zero bytes,
        // none as no bytes at all. The form that passed is kept in pass, since decryption needs
        // the same one.
        if (!password.empty() || PKCS12_verify_mac(p12.get(), nullptr, 0) != 1) return kPfxBadPassword;
        pass = nullptr;
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    if (PKCS12_parse(p12.get(), pass, &rawKey, &rawCertificate, nullptr) != 1) return kPfxUnsupported;
    // PKCS12_parse hands over ownership of both objects, and either may be null although it
    // succeeded. They are wrapped before the next return so that one without the other is still
    // freed.
    KeyPtr key(rawKey);
    CertPtr certificate(rawCertificate);
    if (!key || !certificate) return kPfxNoKey;

    int rc;
    if (EVP_PKEY_is_a(key.get(), "RSA")) {
        rc = FillRsaParts(key.get(), operation, rsa1024Only);
    } else if (EVP_PKEY_is_a(key.get(), "EC") && !rsa1024Only) {
        rc = FillEcParts(key.get(), operation);
    } else {
        rc = kPfxUnsupported;
    }
    if (rc != 0) return rc;

    // The first call only measures. The second writes and moves p to the end of the output, so
    // der.data() remains the start.
    const int derLength = i2d_X509(certificate.get(), nullptr);
    if (derLength <= 0) return kPfxUnsupported;
    std::vector<uint8_t> der(static_cast<size_t>(derLength));
    unsigned char* p = der.data();
    i2d_X509(certificate.get(), &p);
    // GzipCompress appends, so earlier content has to go first. It returns true even when deflate
    // fails and shows that by an empty vector, which is why both are tested.
    operation.certificate.clear();
    if (!GzipCompress(operation.certificate, der.data(), der.size()) || operation.certificate.empty())
        return kPfxUnsupported;
    operation.compressed = 1;
    return 0;
}

}  // namespace Varnock
