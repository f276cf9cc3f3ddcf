/*
 * Converts identifiers to and from text and tests what kind they are, without shared state.
 * Parsing reports no errors: short or unreadable text gives zeros or a partly filled identifier,
 * so a caller that must tell the difference checks the form first.
 */
#include "vault/items/item_ids.h"

#include <cinttypes>
#include <cstdio>

namespace Varnock {
namespace {

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

bool IsSeparator(char ch) {
    return ch == '-' || ch == ':' || ch == ' ';
}

}  // namespace

std::string FormatVaultId(uint64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIX64, number);
    return text;
}

uint64_t ParseVaultId(std::string_view text) {
    if (text.size() < kVaultIdTextLength) return 0;
    // The ten digits leave out the leading "1", which adding the base puts back; that first
    // character is not checked here.
    return kVaultNumberBase + TokenIdToKey(ParseTokenId(text.substr(text.size() - 10)));
}

bool IsVaultIdText(std::string_view text) {
    return text.size() == kVaultIdTextLength && text[0] == '1';
}

std::string FormatPolicyId(const ItemId& id) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", id[0], id[1], id[2], id[3], id[4],
                  id[5]);
    return text;
}

ItemId ParseItemId(std::string_view text) {
    ItemId id{};
    size_t count = 0;
    size_t pos = 0;
    while (count < id.size()) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        // pos never passes text.size(), so the unsigned subtraction cannot wrap.
        if (text.size() - pos < 2) break;
        int high = HexValue(text[pos]);
        int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0) break;
        id[count++] = static_cast<uint8_t>(high * 16 + low);
        pos += 2;
    }
    if (count == 5) {
        // Runs from the top down so that no byte is overwritten before it has moved: 01 02 03 04
        // 05 becomes 00 01 02 03 04 05.
        for (size_t i = 5; i > 0; --i) id[i] = id[i - 1];
        id[0] = 0;
    }
    return id;
}

TokenId ItemIdToken(const ItemId& id) {
    return TokenId{{id[1], id[2], id[3], id[4], id[5]}};
}

ItemId TokenItemId(const TokenId& id) {
    return ItemId{0, id.bytes[0], id.bytes[1], id.bytes[2], id.bytes[3], id.bytes[4]};
}

bool IsPolicyItemId(const ItemId& id) {
    return id[0] == kPolicyIdKind;
}

bool IsManagedGroupId(const TokenId& id) {
    TokenKind kind = ClassifyTokenId(id);
    // The mask ignores the top two bits: a last byte of 40 gives 0 and does not count, 41 gives 1
    // and does.
    return (kind == kTokenKindMaster || kind == kTokenKindGrandMaster) && (id.bytes[4] & 0x3F) != 0;
}

bool LooksLikeIdentifier(std::string_view name) {
    if (name.size() == kVaultIdTextLength && name.substr(0, 2) == "10") return true;
    // The length test comes first, so index 11 is inside the text. A token identifier such as
    // "01-02-03-04-05" passes.
    return name.size() > 13 && name[2] == '-' && name[5] == '-' && name[8] == '-' && name[11] == '-';
}

}  // namespace Varnock
