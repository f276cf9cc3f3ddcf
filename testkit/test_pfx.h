// PKCS#12 (PFX) files made at test time: a key pair of a chosen type with a
// self-signed certificate, or a certificate alone, under a password. The
// old RC2-40 encryption is made in a library context of its own, so that
// the process's default context stays as the program under test leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testkit {

struct PfxSpec {
    std::string keyType = "RSA";  // "RSA" or "EC"
    int rsaBits = 2048;
    int rsaPrimes = 2;
    std::string curve = "P-256";
    bool withKey = true;  // false: the certificate alone
    bool legacyRc2 = false;
    // A key whose private exponent or a CRT value is shorter than its full
    // width (RSA only; found by making keys until one is).
    bool shortPrivatePart = false;
    std::string password = "secret";
    bool noPassword = false;  // made with no password at all (not an empty one)
    std::vector<std::string> commonNames = {"Test User"};
};

// What a made file holds, as the reader must find it: the certificate's DER
// form and the key's numbers, big-endian without leading zeros (RSA: n, e, d,
// p, q, dp, dq, qinv; EC: scalar, x, y).
struct PfxContents {
    std::vector<uint8_t> certificateDer;
    std::vector<std::vector<uint8_t>> numbers;
};

// Writes the file; false when it could not be made or written.
bool WritePfxFile(const std::string& path, const PfxSpec& spec, PfxContents& contents);

// A self-signed certificate of a fresh key of the type, with the common
// names in order.
std::vector<uint8_t> MakeCertificateDer(const PfxSpec& spec);

// The bytes left-padded with zeros to `width`.
std::vector<uint8_t> PadLeft(const std::vector<uint8_t>& bytes, size_t width);

}  // namespace Testkit
