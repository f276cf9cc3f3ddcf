/*
 * Maps PIV slots to object tags and key references, checks key parts against the key size, and
 * encodes or reads the TLV objects that go with a key. Nothing here talks to the card: callers
 * send the encoded bytes and pass replies in. Both slot mappings must be asked with the same slot
 * and layout, or a key and its certificate would end up in different places. The CHUID written
 * here is also what the data check treats as empty, so encoder and check must change together.
 */
#include "token/features/piv_objects.h"

#include <openssl/rand.h>

#include <algorithm>

#include "token/card/applet_versions.h"
#include "token/card/tlv.h"
#include "token/token_result.h"

namespace Varnock {

namespace {

// Slots 0-3 below the version with 24 slots: authentication, key management,
// digital signature and card authentication.
struct LegacySlot {
    uint8_t reference;
    uint32_t object;
};
constexpr LegacySlot kLegacySlots[kPivSlotsLegacy] = {
    {0x9A, 0x5FC105}, {0x9D, 0x5FC10B}, {0x9C, 0x5FC10A}, {0x9E, 0x5FC101}};

// The 5-bit characters of a FASC-N: four data bits least significant first,
// then odd parity.
constexpr uint8_t kFascnStart = 0xB;
constexpr uint8_t kFascnSeparator = 0xD;
constexpr uint8_t kFascnEnd = 0xF;

size_t Significant(const std::vector<uint8_t>& part) {
    const auto first = std::find_if(part.begin(), part.end(), [](uint8_t b) { return b != 0; });
    return static_cast<size_t>(part.end() - first);
}

}  // namespace

// Slots 0 and 1 are the same in both layouts. In the new one, slots 2 to 21 run from 0x5FC10D to
// 0x5FC120, and signature and card authentication, at 2 and 3 in the old one, sit at 22 and 23.
uint32_t PivSlotObjectTag(int slot, bool newLayout) {
    if (slot < 0 || slot >= kPivSlots) return 255;
    if (slot == 22) return 0x5FC10A;
    if (slot == 23) return 0x5FC101;
    if (!newLayout && slot < kPivSlotsLegacy) return kLegacySlots[slot].object;
    if (slot < 2) return kLegacySlots[slot].object;
    return 0x5FC10B + static_cast<uint32_t>(slot);
}

// Must keep the same cases as PivSlotObjectTag: in the new layout slot 2 is key 0x82 beside object
// 0x5FC10D, and slot 21 is 0x95 beside 0x5FC120.
uint8_t PivSlotKeyReference(int slot, bool newLayout) {
    if (slot < 0 || slot >= kPivSlots) return static_cast<uint8_t>(slot);
    if (slot == 22) return 0x9C;
    if (slot == 23) return 0x9E;
    if (!newLayout && slot < kPivSlotsLegacy) return kLegacySlots[slot].reference;
    if (slot < 2) return kLegacySlots[slot].reference;
    return static_cast<uint8_t>(0x80 + slot);
}

int PivAlgorithmBits(uint8_t algorithm) {
    switch (algorithm) {
        case kPivRsa1024:
            return 1024;
        case kPivRsa2048:
            return 2048;
        case kPivEccP256:
            return 256;
        case kPivEccP384:
            return 384;
        default:
            return 0;
    }
}

bool IsRsaAlgorithm(uint8_t algorithm) {
    return algorithm == kPivRsa1024 || algorithm == kPivRsa2048;
}

bool IsEccAlgorithm(uint8_t algorithm) {
    return algorithm == kPivEccP256 || algorithm == kPivEccP384;
}

int CheckKeyPartLengths(const PivSlotOperation& operation, int bits) {
    const size_t full = static_cast<size_t>(bits) / 8;
    const size_t half = full / 2;
    // The parts at positions 2 and 3 may be full width for ECC but only half for RSA: 32 bytes for
    // P-256, 128 for RSA 2048.
    const size_t pq = IsEccAlgorithm(operation.algorithm) ? full : half;
    const size_t limits[kPivKeyParts] = {full, full, pq, pq, half, half, half};
    for (int i = 0; i < kPivKeyParts; ++i) {
        const auto& part = operation.parts[i];
        // Leading zeros do not count, so a 257-byte RSA 2048 modulus with 00 in front passes. An
        // empty part means not given.
        if (!part.empty() && Significant(part) > limits[i]) return kTokenWrongData;
    }
    return 0;
}

std::vector<uint8_t> EncodeCertificateObject(const std::vector<uint8_t>& certificate, int32_t compressed) {
    TlvBuffer out(certificate.size() + 16);
    out.AppendBytes(0x70, certificate);
    const uint8_t gzip = 1;
    // Only the low byte of the flag counts, and an uncompressed certificate gets 71 with no value,
    // not a 0. The certificate is stored as passed in, so the caller must already have compressed
    // it when the flag is set.
    out.AppendBytes(0x71, &gzip, (compressed & 0xFF) ? 1 : 0);
    out.AppendBytes(0xFE, nullptr, 0);
    return out.Release();
}

std::vector<uint8_t> EncodeCapabilityContainer(const uint8_t fixed[kCapabilityFixedSize],
                                               const TokenId& appletId) {
    std::vector<uint8_t> cardId(fixed, fixed + kCapabilityFixedSize);
    // The identifier in F0 is the only element that depends on the arguments; the rest is
    // constant.
    cardId.insert(cardId.end(), appletId.bytes.begin(), appletId.bytes.end());
    TlvBuffer out(96);
    out.AppendBytes(0xF0, cardId);
    out.AppendInteger(0xF1, 0x21);
    out.AppendInteger(0xF2, 0x21);
    out.AppendBytes(0xF3, nullptr, 0);
    const uint8_t zero = 0;
    out.AppendBytes(0xF4, &zero, 1);
    out.AppendInteger(0xF5, 0x10);
    const std::vector<uint8_t> zeros(17, 0);
    out.AppendBytes(0xF6, zeros);
    for (uint32_t tag : {0xF7u, 0xFAu, 0xFBu, 0xFCu, 0xFDu, 0xFEu}) out.AppendBytes(tag, nullptr, 0);
    return out.Release();
}

bool NewPivGuid(PivGuid& guid) {
    if (RAND_bytes(guid.data(), static_cast<int>(guid.size())) != 1) return false;
    // Version 4 in the high nibble of the third field (little-endian in
    // memory, so byte 7), the RFC variant in byte 8.
    guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40);
    // AB in byte 7 becomes 4B, for example, and FF in byte 8 becomes BF.
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
    return true;
}

std::array<uint8_t, 25> AllNinesFascn() {
    // Agency, system and credential codes, series, issue, person identifier,
    // organisational category and identifier, association category.
    std::vector<uint8_t> characters{kFascnStart};
    const int fields[] = {4, 4, 6, 1, 1};
    for (int digits : fields) {
        characters.insert(characters.end(), static_cast<size_t>(digits), 9);
        characters.push_back(kFascnSeparator);
    }
    // These last four fields follow each other without separators. With start, end and check
    // character the total is 40 characters of 5 bits, which fills the 25 bytes exactly.
    characters.insert(characters.end(), 10 + 1 + 4 + 1, 9);
    characters.push_back(kFascnEnd);
    // The check character is the XOR of all characters before it, start and end included. The 32
    // nines cancel out and the five separators leave one D, so it is B ^ D ^ F = 9.
    uint8_t lrc = 0;
    for (uint8_t c : characters) lrc ^= c;
    characters.push_back(lrc);

    std::array<uint8_t, 25> out{};
    size_t bit = 0;
    auto put = [&](int value) {
        if (value) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        ++bit;
    };
    // The start B goes out as 1101 with parity 0, and a 9 as 1001 with parity 1, so the first byte
    // is 11010100, or D4.
    for (uint8_t c : characters) {
        int ones = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = (c >> i) & 1;
            ones += b;
            put(b);
        }
        put(ones % 2 == 0);
    }
    return out;
}

std::vector<uint8_t> EncodeChuid(const PivGuid& guid) {
    const auto fascn = AllNinesFascn();
    TlvBuffer out(80);
    out.AppendBytes(0x30, fascn.data(), fascn.size());
    out.AppendBytes(0x34, guid.data(), guid.size());
    // The zero date and the empty 3E are what ChuidCarriesData takes for no data; other values
    // would make HasPivData report a token after any rewrite.
    out.AppendString(0x35, "00000000");
    out.AppendBytes(0x3E, nullptr, 0);
    out.AppendBytes(0xFE, nullptr, 0);
    return out.Release();
}

// Data means a nonempty 3E or a 35 with a character other than '0', such as 20301231. A CHUID with
// neither element counts as empty.
bool ChuidCarriesData(const std::vector<uint8_t>& content) {
    TlvReader reader(content, true);
    if (reader.Find(0x3E) && reader.ValueLength() != 0) return true;
    if (!reader.Find(0x35)) return false;
    const uint8_t* value = reader.Value();
    return std::any_of(value, value + reader.ValueLength(), [](uint8_t c) { return c != '0'; });
}

int ReadGeneratedPublicKey(const std::vector<uint8_t>& reply, PivSlotOperation& operation) {
    constexpr size_t kModulusMax = 260;
    TlvReader reader(reply, true);
    if (!reader.Find(0x7F49) || !reader.Enter()) return kTokenCardError;
    if (IsRsaAlgorithm(operation.algorithm)) {
        if (!reader.Find(0x81) || reader.ValueLength() > kModulusMax) return kTokenCardError;
        // Held back until 82 is found too, so a reply without the exponent leaves `operation`
        // unchanged.
        std::vector<uint8_t> n;
        reader.GetBytes(n);
        if (!reader.Find(0x82)) return kTokenCardError;
        operation.parts[kPartN] = std::move(n);
        operation.publicExponent = static_cast<int32_t>(reader.GetInteger());
        return 0;
    }
    const size_t field = static_cast<size_t>(PivAlgorithmBits(operation.algorithm)) / 8;
    // The point is one format byte followed by X and Y, 1 + 2 * 32 = 65 bytes for P-256. A field
    // of 0 means an algorithm without a known size.
    if (field == 0 || !reader.Find(0x86) || reader.ValueLength() != 1 + 2 * field) return kTokenCardError;
    const uint8_t* point = reader.Value() + 1;
    operation.parts[kPartEccX].assign(point, point + field);
    operation.parts[kPartEccY].assign(point + field, point + 2 * field);
    return 0;
}

}  // namespace Varnock
