/*
 * Turns a DER certificate into the strings a details view can show: names, serial, validity, key
 * and fingerprints. ReadCertificateDetails parses the bytes once and hands borrowed parts of the
 * parsed certificate to the helpers, which copy what they need into strings before it is freed.
 * Only a failed parse returns false; a name, time or digest that cannot be rendered becomes an
 * empty string.
 */
#include "client/certificates/certificate_details.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include "platform/time_format.h"

namespace Varnock {
namespace {

struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::string NameText(const X509_NAME* name) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // One line, UTF-8 kept as it is (not escaped).
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char* data = nullptr;
    // The text belongs to the BIO and has no terminating zero, so it is copied by length.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm utc{};
    // OpenSSL reads a null time as the current time, hence the check before the call.
    if (time == nullptr || ASN1_TIME_to_tm(time, &utc) != 1) return {};
    // timegm takes the fields as UTC; mktime would shift them by the local zone.
    return Platform::FormatRecordTimeWithSeconds(static_cast<int64_t>(timegm(&utc)));
}

std::string KeyText(const EVP_PKEY* key) {
    if (key == nullptr) return "Unknown";
    const std::string bits = " (" + std::to_string(EVP_PKEY_get_bits(key)) + " bits)";
    if (EVP_PKEY_is_a(key, "RSA")) return "RSA" + bits;
    if (EVP_PKEY_is_a(key, "EC")) {
        char curve[80] = {};
        size_t length = 0;
        if (EVP_PKEY_get_group_name(key, curve, sizeof curve, &length) == 1) {
            // Prefers the NIST name: prime256v1 gives "EC P-256 (256 bits)". A curve without one
            // keeps OpenSSL's name.
            const char* nist = EC_curve_nid2nist(OBJ_txt2nid(curve));
            return std::string("EC ") + (nist ? nist : curve) + bits;
        }
        return "EC" + bits;
    }
    const char* type = EVP_PKEY_get0_type_name(key);
    return (type ? std::string(type) : std::string("Unknown")) + bits;
}

std::string Digest(const X509* cert, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, md, digest, &length) != 1) return {};
    return ColonHex(digest, length);
}

}  // namespace

// Bytes 0x0A, 0xF3 give "0A:F3"; a count of zero gives an empty string.
std::string ColonHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) out += ':';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

bool ReadCertificateDetails(const std::vector<uint8_t>& der, CertificateDetails& details) {
    // d2i_X509 advances the pointer it is given, so it gets a copy.
    const unsigned char* p = der.data();
    std::unique_ptr<X509, CertFree> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) return false;
    details.subject = NameText(X509_get_subject_name(cert.get()));
    details.issuer = NameText(X509_get_issuer_name(cert.get()));
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
    if (serial != nullptr) {
        std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(serial)));
        BN_bn2bin(serial, bytes.data());
        // Zero has no bytes as a BIGNUM, so it is written out as "00".
        details.serial = bytes.empty() ? "00" : ColonHex(bytes.data(), bytes.size());
        BN_free(serial);
    }
    details.validFrom = TimeText(X509_get0_notBefore(cert.get()));
    details.validTo = TimeText(X509_get0_notAfter(cert.get()));
    details.key = KeyText(X509_get0_pubkey(cert.get()));
    details.sha1 = Digest(cert.get(), EVP_sha1());
    details.sha256 = Digest(cert.get(), EVP_sha256());
    return true;
}

}  // namespace Varnock
