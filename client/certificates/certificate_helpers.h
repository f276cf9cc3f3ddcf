// The certificates of a token's built-in smart card as data: the stored form
// of a slot's certificate (tag 70, plain or gzip-compressed DER), the summary
// the slot lists show, and a PKCS#12 file read into a slot operation.
// Nothing here shows anything or keeps state between calls.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "token/master/operation_request.h"

namespace Varnock {

// Results of ImportPfxFile.
inline constexpr int kPfxNoFile = -101;       // the file cannot be opened
inline constexpr int kPfxBadPassword = -102;  // not PKCS#12, wrong password, EC key incomplete
inline constexpr int kPfxNoKey = -103;        // no key or no certificate, or the key fails its check
inline constexpr int kPfxUnsupported = -104;  // unreadable contents or a key type the token cannot hold
inline constexpr uint8_t kNoPivAlgorithm = 255;

// A stored certificate never inflates beyond this.
inline constexpr size_t kMaxStoredCertificate = 64 * 1024;

// The certificate of a slot's stored bytes: the value of the first tag-70
// object (itself unwrapped again, and gunzipped when it is gzip data), or the
// whole input gunzipped when it is gzip data or has no tag 70 with a value.
// Gzip data is never read as objects. False when nothing came out.
bool UnwrapCertificate(std::vector<uint8_t>& out, const uint8_t* data, size_t length);
inline bool UnwrapCertificate(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    return UnwrapCertificate(out, data.data(), data.size());
}

// Appends the gzip form of the input; false only when the compressor cannot
// be set up. An input it cannot compress in one go leaves the vector empty.
bool GzipCompress(std::vector<uint8_t>& out, const uint8_t* data, size_t length);

// The UTF-8 text of the name's common name (the last when there are several,
// empty when there is none).
std::string GetCommonNames(const X509_NAME* name);

// 6 RSA-1024, 7 RSA-2048, 17 ECC P-256, 20 ECC P-384, else 255.
uint8_t GetCertificateAlgorithm(const X509_PUBKEY* key);

// "RSA-1024", "RSA-2048", "ECC P256", "ECC P384" or "N/A".
const char* KeyTypeText(uint8_t algorithm);

struct CertificateSummary {
    uint8_t algorithm = kNoPivAlgorithm;
    std::string keyType;
    std::string commonName;  // UTF-8
};

// True when the stored bytes (wrapped or not) hold a DER certificate.
bool ParseCertificateSummary(const std::vector<uint8_t>& bytes, CertificateSummary& summary);

// The certificate of the stored bytes, or the bytes themselves when they do
// not unwrap.
std::vector<uint8_t> StoredCertificateDer(const std::vector<uint8_t>& bytes);

// Reads the key pair and certificate of a PKCS#12 file into `operation`
// (algorithm, key parts, exponent, compressed certificate); the operation
// kind and slot stay the caller's. 0 or one of the kPfx results.
int ImportPfxFile(const std::string& path, const std::string& password, PivSlotOperation& operation,
                  bool rsa1024Only);

}  // namespace Varnock
