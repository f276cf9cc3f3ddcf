// The token's PIV side as data: which key reference and data object a slot
// uses, the algorithms' sizes, and the objects that every certificate change
// writes (the certificate object, the card capability container and the
// CHUID). The card commands are in piv_commands.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "token/master/operation_request.h"

namespace Varnock {

inline constexpr int kPivSlots = 24;
// Slots that exist below the version with 24 slots.
inline constexpr int kPivSlotsLegacy = 4;

inline constexpr uint32_t kTagCapabilityContainer = 0x5FC107;
inline constexpr uint32_t kTagChuid = 0x5FC102;
inline constexpr uint32_t kTagOfflineUseCounter = 0x5FC109;
inline constexpr uint8_t kReferenceManagementKey = 0x9B;
inline constexpr uint8_t kAlgorithmTripleDes = 0x03;

// The data object of a slot's certificate; 255 for a slot above 23.
uint32_t PivSlotObjectTag(int slot, bool newLayout);
// The key reference of a slot; a value above 23 is returned unchanged, so a
// key reference passes through.
uint8_t PivSlotKeyReference(int slot, bool newLayout);
// Key size in bits of an algorithm code; 0 for an unknown one.
int PivAlgorithmBits(uint8_t algorithm);
bool IsRsaAlgorithm(uint8_t algorithm);
bool IsEccAlgorithm(uint8_t algorithm);

// The key parts' lengths for the algorithm's size: n and d (the ECC scalar)
// fit bits/8 bytes, the CRT parts bits/16, ECC X and Y bits/8 (leading zero
// bytes are not counted). 0 or 5.
int CheckKeyPartLengths(const PivSlotOperation& operation, int bits);

// 70 { certificate }, 71 { 01 when compressed, else empty }, FE { }.
std::vector<uint8_t> EncodeCertificateObject(const std::vector<uint8_t>& certificate, int32_t compressed);

// The capability container: the 16 fixed bytes and the applet identifier as
// its card identifier.
inline constexpr size_t kCapabilityFixedSize = 16;
std::vector<uint8_t> EncodeCapabilityContainer(const uint8_t fixed[kCapabilityFixedSize],
                                               const TokenId& appletId);

using PivGuid = std::array<uint8_t, 16>;
// A new random version-4 GUID, laid out as the platform keeps it in memory
// (first three fields little-endian). False when no random bytes came.
bool NewPivGuid(PivGuid& guid);
// The FASC-N whose digits are all 9, in the 5-bit form with parity and LRC.
std::array<uint8_t, 25> AllNinesFascn();
// 30 { FASC-N }, 34 { GUID }, 35 { "00000000" }, 3E { }, FE { }.
std::vector<uint8_t> EncodeChuid(const PivGuid& guid);
// Whether a CHUID's content carries data of its own: a 3E with content, or a
// 35 holding anything but '0'. The CHUID EncodeChuid writes carries none.
bool ChuidCarriesData(const std::vector<uint8_t>& content);

// The public key of a GENERATE ASYMMETRIC KEY PAIR reply (7F49 template) into
// the operation: RSA n (at most 260 bytes) into part n and the exponent, ECC
// X and Y from 86 (04 || X || Y, 1 + bits/4 bytes) into parts X and Y.
// 0, or 1 when something is missing.
int ReadGeneratedPublicKey(const std::vector<uint8_t>& reply, PivSlotOperation& operation);

}  // namespace Varnock
