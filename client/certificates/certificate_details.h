// What the certificate viewer shows of a certificate, as texts: names,
// serial number, validity in local time, key and fingerprints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Varnock {

struct CertificateDetails {
    std::string subject;  // UTF-8, "CN = ..., O = ..." as the certificate orders them
    std::string issuer;
    std::string serial;     // hexadecimal bytes, colon-separated
    std::string validFrom;  // local time, "%m/%d/%Y %I:%M:%S %p"
    std::string validTo;
    std::string key;  // "RSA (2048 bits)", "EC P-256 (256 bits)"
    std::string sha1;
    std::string sha256;
};

// False when the bytes are no DER certificate.
bool ReadCertificateDetails(const std::vector<uint8_t>& der, CertificateDetails& details);

// Bytes as "AB:CD:..." (upper case).
std::string ColonHex(const uint8_t* bytes, size_t count);

}  // namespace Varnock
