// The maker's CHANGE REFERENCE DATA blocks that carry a private key into a
// PIV key reference: fixed layouts of little-endian 32-bit words, built in
// memory here and sent by the import commands (piv_import_commands.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/secure_memory.h"

namespace Varnock {

// Number encodings and the largest input each takes.
inline constexpr size_t kWideNumberBlock = 264;
inline constexpr size_t kWideNumberMax = 260;
inline constexpr size_t kHalfNumberBlock = 136;
inline constexpr size_t kHalfNumberMax = 132;
inline constexpr size_t kLegacyNumberBlock = 140;
inline constexpr size_t kLegacyNumberMax = 132;
inline constexpr size_t kEccNumberBlock = 52;

// Blocks and their sizes.
inline constexpr size_t kRsaPlainBlock = 792;
inline constexpr size_t kRsaLegacyBlock = 420;
inline constexpr size_t kRsaCrtBlock = 1208;
inline constexpr size_t kEccBlock = 156;

// A word count, then the number least significant word first in 65 (wide) or
// 33 (half) words. False, with nothing written, for a number over the limit.
bool PackKeyNumber(uint8_t* out, const uint8_t* number, size_t length);
bool PackHalfKeyNumber(uint8_t* out, const uint8_t* number, size_t length);
// The word count, the number's bit length, then 33 words.
bool PackLegacyKeyNumber(uint8_t* out, const uint8_t* number, size_t length);
// A zero word, then the number (bits/8 bytes) most significant word first,
// each word little-endian. False for a size other than 256 or 384.
bool PackEccKeyNumber(uint8_t* out, const uint8_t* number, int bits);

// A key part as a number of exactly `field` bytes: leading zero bytes are
// dropped and the rest is padded on the left, so that a part one byte short
// or with a sign byte in front still encodes the same number. False when the
// number does not fit.
bool NormalizeKeyPart(const std::vector<uint8_t>& part, size_t field, Platform::SecureBytes& out);

// One block ready to send: INS 24 with this P1 and the caller's key reference.
struct KeyImportBlock {
    uint8_t p1 = 0;
    Platform::SecureBytes data;
};

// Private-exponent form. From version 112: 1024 or 2048 bits (P1 06/07), n and
// d over bits/8 bytes. Below: 1024 bits only, the legacy layout. 0, 5 for a
// part that does not fit, 7 for another size.
int BuildRsaPlainBlock(int version, int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                       const std::vector<uint8_t>& d, KeyImportBlock& out);
// CRT form (version 112 and later): n over bits/8 bytes, the five CRT parts
// over bits/16 bytes. 0, 5 or 7.
int BuildRsaCrtBlock(int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                     const std::vector<uint8_t>& p, const std::vector<uint8_t>& q,
                     const std::vector<uint8_t>& dp, const std::vector<uint8_t>& dq,
                     const std::vector<uint8_t>& qinv, KeyImportBlock& out);
// ECC (version 112 and later): X, Y and the private scalar over bits/8 bytes;
// P1 the algorithm code (11 P-256, 14 P-384). 0, 5 or 7.
int BuildEccBlock(int bits, const std::vector<uint8_t>& scalar, const std::vector<uint8_t>& x,
                  const std::vector<uint8_t>& y, KeyImportBlock& out);

}  // namespace Varnock
