/*
 * Converts token identifiers between bytes, number and text, and classifies them by their first
 * byte. The conversions keep the kind byte foremost, so 81-00-00-00-05 has the key 0x8100000005.
 * Parsing does not report errors; missing pairs simply stay zero, and empty text therefore gives
 * the cleared null identifier.
 */
#include "token/token_id.h"

#include <cstdio>

namespace Varnock {

TokenKind ClassifyTokenId(const TokenId& id) {
    // Order matters: 80-00-00-00-00 is a Server Token, FF-FF-FF-FF-FF is null.
    const uint8_t kind = id.bytes[0];
    if (kind == kKindByteGrandMaster) return kTokenKindGrandMaster;
    if (kind == kKindByteMaster) return kTokenKindMaster;
    if (kind == kKindByteServerToken) return kTokenKindServerToken;
    // Must precede the range test below, which would otherwise take FF-FF-FF-FF-FF for an F0-range
    // token.
    if (IsNullTokenId(id)) return kTokenKindNone;
    if (kind >= 0xF0) return kTokenKindF0Range;
    return kTokenKindOrdinary;
}

bool IsNullTokenId(const TokenId& id) {
    static constexpr TokenId kCleared{{0, 0, 0, 0, 0}};
    static constexpr TokenId kNeverSet{};
    return id == kCleared || id == kNeverSet;
}

TokenId MakeTokenId(uint32_t serial, uint8_t kind) {
    return TokenId{{kind, static_cast<uint8_t>(serial >> 24), static_cast<uint8_t>(serial >> 16),
                    static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial)}};
}

TokenId MakeTokenId(uint64_t key) {
    // The casts drop bits 40 and above, so keys differing only there give the same identifier.
    return MakeTokenId(static_cast<uint32_t>(key), static_cast<uint8_t>(key >> 32));
}

uint64_t TokenIdToKey(const TokenId& id) {
    uint64_t key = 0;
    for (uint8_t b : id.bytes) key = (key << 8) | b;
    return key;
}

std::string FormatTokenId(const TokenId& id) {
    // Ten digits, four hyphens and the terminator take 15 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X", id.bytes[0], id.bytes[1], id.bytes[2],
                  id.bytes[3], id.bytes[4]);
    return text;
}

namespace {

// Any pair of characters yields a byte; only hexadecimal digits are meant.
uint8_t PairToByte(unsigned char c1, unsigned char c2) {
    // The low four bits of a letter are 1 to 6 in either case, so letters need a correction of 9
    // in their own digit. For "af" this line gives 0x16, subtracting 0x70 wraps to 0xA6, and
    // adding 9 gives 0xAF.
    uint8_t value = static_cast<uint8_t>((c1 << 4) | (c2 & 0x0F));
    if (c1 >= 'A') value = static_cast<uint8_t>(value - 0x70);
    if (c2 >= 'A') value = static_cast<uint8_t>(value + 9);
    return value;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == ':';
}

}  // namespace

TokenId ParseTokenId(std::string_view text) {
    TokenId id{{0, 0, 0, 0, 0}};
    size_t filled = 0;
    size_t cursor = 0;
    // The cursor never passes the end, so the subtraction cannot wrap; a single character left
    // over is ignored.
    while (filled < id.bytes.size() && text.size() - cursor >= 2) {
        if (IsSeparator(text[cursor])) {
            ++cursor;
            continue;
        }
        id.bytes[filled++] = PairToByte(text[cursor], text[cursor + 1]);
        cursor += 2;
    }
    return id;
}

bool KindMatches(int a, int b) {
    if (a == b || a == kTokenKindAny || b == kTokenKindAny) return true;
    auto masterFilterTakes = [](int filter, int kind) {
        return filter == kTokenKindMasterOrGrandMaster &&
               (kind == kTokenKindGrandMaster || kind == kTokenKindMaster);
    };
    // Tried both ways round because either argument may be the filter.
    return masterFilterTakes(a, b) || masterFilterTakes(b, a);
}

int FindGroup(const std::vector<TokenGroup>& groups, const TokenId& id) {
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace Varnock
