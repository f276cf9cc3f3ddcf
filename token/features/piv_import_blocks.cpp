/*
 * Lays out private keys as fixed blocks of little-endian 32-bit words. Each builder checks the key
 * size, brings every part to its full field width and only then fills `out`, so an error leaves
 * `out` unchanged. The Pack functions then write each number into its own area at a fixed offset.
 * Their results are ignored in the builders because the sizes were settled before: a field is at
 * most 256 bytes and a half 128, below the limits of 260 and 132.
 */
#include "token/features/piv_import_blocks.h"

#include <algorithm>
#include <cstring>

#include "token/card/applet_versions.h"
#include "token/token_result.h"

namespace Varnock {

namespace {

// With the count word in front these fill the blocks exactly: 4 + 4 * 65 = 264 bytes and 4 + 4 *
// 33 = 136 bytes.
constexpr size_t kWideWords = 65;
constexpr size_t kHalfWords = 33;

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t SignificantBytes(const uint8_t* number, size_t length) {
    size_t skip = 0;
    while (skip < length && number[skip] == 0) ++skip;
    return length - skip;
}

// Word count, then the bytes in reverse order (least significant word first).
void PackWords(uint8_t* out, size_t words, const uint8_t* number, size_t length) {
    // Clearing the whole area first leaves the unused high words, and the top bytes of a partly
    // filled word, at 0.
    std::memset(out, 0, 4 + 4 * words);
    const size_t significant = SignificantBytes(number, length);
    // Rounded up to whole words: 01 02 03 04 05 has 5 significant bytes, so the count is 2 and the
    // words are 02030405 and 00000001. Zero gets a count of 0.
    PutWord(out, static_cast<uint32_t>((significant + 3) / 4));
    for (size_t i = 0; i < significant; ++i) out[4 + i] = number[length - 1 - i];
}

int BitLength(uint32_t value) {
    int bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

// Once `ok` is false it stays false and later parts are skipped, so a caller can run through all
// its parts and test once at the end.
bool Normalized(const std::vector<uint8_t>& part, size_t field, Platform::SecureBytes& out, bool& ok) {
    ok = ok && NormalizeKeyPart(part, field, out);
    return ok;
}

}  // namespace

bool PackKeyNumber(uint8_t* out, const uint8_t* number, size_t length) {
    if (SignificantBytes(number, length) > kWideNumberMax) return false;
    PackWords(out, kWideWords, number, length);
    return true;
}

bool PackHalfKeyNumber(uint8_t* out, const uint8_t* number, size_t length) {
    if (SignificantBytes(number, length) > kHalfNumberMax) return false;
    PackWords(out, kHalfWords, number, length);
    return true;
}

bool PackLegacyKeyNumber(uint8_t* out, const uint8_t* number, size_t length) {
    if (SignificantBytes(number, length) > kLegacyNumberMax) return false;
    std::memset(out, 0, kLegacyNumberBlock);
    uint8_t words[kHalfNumberBlock];
    // Packed into a scratch area first, because the legacy form puts the bit length between the
    // count and the words: 4 + 4 + 132 = 140 bytes.
    PackWords(words, kHalfWords, number, length);
    const uint32_t count = words[0] | words[1] << 8 | words[2] << 16 | static_cast<uint32_t>(words[3]) << 24;
    uint32_t bits = 0;
    // A zero number keeps bit length 0; without this test (0 - 1) * 32 would wrap to a huge value.
    if (count != 0) {
        // The count word comes first, so the top word sits at index `count`. For 01 02 03 04 05 it
        // is 1, and the bit length is 32 + 1 = 33.
        const uint8_t* top = words + 4 * count;
        const uint32_t topWord = top[0] | top[1] << 8 | top[2] << 16 | static_cast<uint32_t>(top[3]) << 24;
        bits = (count - 1) * 32 + BitLength(topWord);
    }
    PutWord(out, count);
    PutWord(out + 4, bits);
    std::memcpy(out + 8, words + 4, 4 * kHalfWords);
    // The scratch copy may hold the private exponent.
    Platform::Wipe(words, sizeof(words));
    return true;
}

bool PackEccKeyNumber(uint8_t* out, const uint8_t* number, int bits) {
    if (bits != 256 && bits != 384) return false;
    std::memset(out, 0, kEccNumberBlock);
    const size_t words = static_cast<size_t>(bits) / 32;
    for (size_t w = 0; w < words; ++w) {
        // Only the bytes inside each word are reversed: 01 02 03 04 at the start of the number
        // becomes 04 03 02 01 at offset 4. P-256 fills 8 words and leaves the last 16 bytes 0.
        for (size_t b = 0; b < 4; ++b) out[4 + 4 * w + b] = number[4 * w + 3 - b];
    }
    return true;
}

// An empty part comes out as a field of zeros and counts as fitting, so the import commands turn
// empty parts away beforehand.
bool NormalizeKeyPart(const std::vector<uint8_t>& part, size_t field, Platform::SecureBytes& out) {
    const size_t significant = SignificantBytes(part.data(), part.size());
    if (significant > field) return false;
    out.assign(field, 0);
    std::copy(part.end() - static_cast<std::ptrdiff_t>(significant), part.end(), out.end() - significant);
    return true;
}

int BuildRsaPlainBlock(int version, int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                       const std::vector<uint8_t>& d, KeyImportBlock& out) {
    const bool legacy = version < kVersionNewReferences;
    if (bits != 1024 && (legacy || bits != 2048)) return kTokenWrongParameters;
    const size_t field = static_cast<size_t>(bits) / 8;
    Platform::SecureBytes nField, dField;
    bool ok = true;
    if (!Normalized(n, field, nField, ok) || !Normalized(d, field, dField, ok)) return kTokenWrongData;

    if (legacy) {
        out.p1 = 0x06;
        out.data.assign(kRsaLegacyBlock, 0);
        // The exponent is written by hand as a legacy number: count 1, bit length (17 for 65537),
        // value. The count holds only for a nonzero exponent, which ImportRsaKey ensures.
        PutWord(out.data.data(), 1);
        PutWord(out.data.data() + 4, static_cast<uint32_t>(BitLength(exponent)));
        PutWord(out.data.data() + 8, exponent);
        PackLegacyKeyNumber(out.data.data() + 140, dField.data(), field);
        PackLegacyKeyNumber(out.data.data() + 280, nField.data(), field);
        return 0;
    }
    out.p1 = bits == 1024 ? 0x06 : 0x07;
    out.data.assign(kRsaPlainBlock, 0);
    PutWord(out.data.data(), 1);
    PutWord(out.data.data() + 4, exponent);
    // Three areas of 264 bytes make up the 792: the exponent, then d, then n.
    PackKeyNumber(out.data.data() + 264, dField.data(), field);
    PackKeyNumber(out.data.data() + 528, nField.data(), field);
    return 0;
}

int BuildRsaCrtBlock(int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                     const std::vector<uint8_t>& p, const std::vector<uint8_t>& q,
                     const std::vector<uint8_t>& dp, const std::vector<uint8_t>& dq,
                     const std::vector<uint8_t>& qinv, KeyImportBlock& out) {
    if (bits != 1024 && bits != 2048) return kTokenWrongParameters;
    const size_t field = static_cast<size_t>(bits) / 8;
    const size_t half = field / 2;
    Platform::SecureBytes parts[6];
    bool ok = true;
    Normalized(n, field, parts[0], ok);
    const std::vector<uint8_t>* crt[] = {&p, &q, &dp, &dq, &qinv};
    for (size_t i = 0; i < 5; ++i) Normalized(*crt[i], half, parts[i + 1], ok);
    if (!ok) return kTokenWrongData;

    out.p1 = bits == 1024 ? 0x06 : 0x07;
    out.data.assign(kRsaCrtBlock, 0);
    PutWord(out.data.data(), 1);
    PutWord(out.data.data() + 4, exponent);
    PackKeyNumber(out.data.data() + 264, parts[0].data(), field);
    for (size_t i = 0; i < 5; ++i) {
        // The parts follow n in the order p, q, dp, dq, qinv, 136 bytes apart: dp, at i = 2,
        // starts at 528 + 272 = 800. The last one ends at 1208, the block size.
        PackHalfKeyNumber(out.data.data() + 528 + i * kHalfNumberBlock, parts[i + 1].data(), half);
    }
    return 0;
}

int BuildEccBlock(int bits, const std::vector<uint8_t>& scalar, const std::vector<uint8_t>& x,
                  const std::vector<uint8_t>& y, KeyImportBlock& out) {
    if (bits != 256 && bits != 384) return kTokenWrongParameters;
    const size_t field = static_cast<size_t>(bits) / 8;
    Platform::SecureBytes s, px, py;
    bool ok = true;
    Normalized(scalar, field, s, ok);
    Normalized(x, field, px, ok);
    Normalized(y, field, py, ok);
    if (!ok) return kTokenWrongData;
    out.p1 = bits == 256 ? 0x11 : 0x14;
    out.data.assign(kEccBlock, 0);
    PackEccKeyNumber(out.data.data(), px.data(), bits);
    PackEccKeyNumber(out.data.data() + kEccNumberBlock, py.data(), bits);
    // The scalar comes last, at offset 104, after X at 0 and Y at 52.
    PackEccKeyNumber(out.data.data() + 2 * kEccNumberBlock, s.data(), bits);
    return 0;
}

}  // namespace Varnock
