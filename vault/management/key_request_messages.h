// The commands of a server's RSA key request for a PIV slot: 55 asks for the
// key data (renew, generate, import), 56 returns the result with the proof of
// possession.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/secure_memory.h"
#include "token/card/tlv.h"

namespace Varnock {

inline constexpr uint8_t kCommandKeyData = 0x55;
inline constexpr uint8_t kCommandKeyResult = 0x56;
inline constexpr size_t kKeyRequestValueLength = 12;
inline constexpr int kPivSlotCount = 24;

enum KeyRequestType : int {
    kKeyRequestGenerate = 0,
    kKeyRequestImport = 1,
    kKeyRequestRenew = 2,
};

// Whether a key request can be served at all: a known type, a slot 0-23 and
// a 12-character value. Checked before any key is made, so that a refused
// request never replaces a slot's key. 0 or 87.
int CheckKeyRequest(int type, int slot, const std::string& value);

TlvBuffer EncodeRenewKeyData(const std::string& value, const std::vector<uint8_t>& certificate);
TlvBuffer EncodeGenerateKeyData(const std::string& value, uint32_t exponent,
                                const std::vector<uint8_t>& modulus);
TlvBuffer EncodeImportKeyData(const std::string& value);
// Element 20 of a renew or generate reply; 87 when 55 or a non-empty 20 is missing.
int DecodeCertificateReply(const std::vector<uint8_t>& reply, std::vector<uint8_t>& certificate);

// The parts of an imported key; secrets in wiped memory.
struct ImportedKey {
    std::vector<uint8_t> certificate;
    uint32_t exponent = 0;
    std::vector<uint8_t> modulus;
    Platform::SecureBytes d, p, q, dp, dq, qinv;
};
// 87 when 55 or a required element (20-23, and 24-28 when `with_crt`) is
// missing or empty.
int DecodeImportReply(const std::vector<uint8_t>& reply, bool with_crt, ImportedKey& key);

TlvBuffer EncodeKeyResult(const std::string& value, const std::vector<uint8_t>& certificate,
                          const std::vector<uint8_t>& answer, const std::vector<uint8_t>& challenge);

}  // namespace Varnock
