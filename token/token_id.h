// Token identifiers: five bytes, the kind byte and then the serial number
// (most significant byte first), with their text and number forms, the kind
// codes used to classify and filter tokens, and the group-list entry.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Varnock {

struct TokenId {
    // Never set: all FF (one of the two null identifiers).
    std::array<uint8_t, 5> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    // Byte by byte, which is also the order of the 40-bit big-endian number.
    bool operator==(const TokenId&) const = default;
    auto operator<=>(const TokenId&) const = default;
};

// Kind codes of ClassifyTokenId; 0 and 1 serve only as filters.
enum TokenKind : int {
    kTokenKindAny = 0,
    kTokenKindMasterOrGrandMaster = 1,
    kTokenKindGrandMaster = 2,
    kTokenKindMaster = 3,
    kTokenKindServerToken = 4,
    kTokenKindOrdinary = 5,
    kTokenKindF0Range = 6,  // kind byte F0-FF (soft tokens)
    kTokenKindNone = 7      // null identifier
};

// Kind bytes.
inline constexpr uint8_t kKindByteGrandMaster = 0x82;
inline constexpr uint8_t kKindByteMaster = 0x81;
inline constexpr uint8_t kKindByteServerToken = 0x80;

// One entry of a group list.
struct TokenGroup {
    TokenId id;
    std::string name;   // UTF-8, may be empty
    uint8_t flags = 1;  // verification the group requires
};

// The group every Master operation creates, named "Everyone".
inline constexpr TokenId kEveryoneGroupId{{0x00, 0x00, 0x00, 0x00, 0x09}};

TokenKind ClassifyTokenId(const TokenId& id);
// 00-00-00-00-00 (cleared) and FF-FF-FF-FF-FF (never set).
bool IsNullTokenId(const TokenId& id);
TokenId MakeTokenId(uint32_t serial, uint8_t kind);
// From the number form: kind byte = bits 32-39, serial = bits 0-31.
TokenId MakeTokenId(uint64_t key);
// Number form: the five bytes as a big-endian number in the low 40 bits.
uint64_t TokenIdToKey(const TokenId& id);
// "%02X-%02X-%02X-%02X-%02X".
std::string FormatTokenId(const TokenId& id);
// Reads up to five hexadecimal pairs, skipping " ", "-" and ":" between them;
// bytes not given stay 00, characters after the fifth pair are ignored.
TokenId ParseTokenId(std::string_view text);
// Symmetric: equal kinds, either one 0 (any), or 1 against 2 or 3.
bool KindMatches(int a, int b);
// Index of the first entry with the identifier, or -1.
int FindGroup(const std::vector<TokenGroup>& groups, const TokenId& id);

}  // namespace Varnock
