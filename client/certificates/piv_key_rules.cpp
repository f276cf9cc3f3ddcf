/*
 * Turns typed hexadecimal keys into bytes and decides which kinds of token may take the settings.
 * Both key checks test the characters before the length, because ParseHexKey reads a foreign
 * character as 0 instead of failing. A refusal carries a caption and a text with ok still false
 * and no key; an accepted key carries its bytes and no texts.
 */
#include "client/certificates/piv_key_rules.h"

#include "token/token_id.h"
#include "token/token_settings.h"

namespace Varnock {
namespace {

uint8_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

KeyCheck Refused(const wchar_t* caption, const wchar_t* text) {
    KeyCheck check;
    check.caption = caption;
    check.text = text;
    return check;
}

}  // namespace

bool IsHexText(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

size_t ParseHexKey(std::string_view text, uint8_t* out, size_t maxBytes) {
    // Rounds up so that an odd last digit gets a byte of its own: "ABC" makes two pairs and gives
    // AB C0.
    const size_t pairs = (text.size() + 1) / 2;
    const size_t count = pairs < maxBytes ? pairs : maxBytes;
    for (size_t n = 0; n < count; ++n) {
        const uint8_t high = HexValue(text[2 * n]);
        const uint8_t low = 2 * n + 1 < text.size() ? HexValue(text[2 * n + 1]) : 0;
        out[n] = static_cast<uint8_t>(high << 4 | low);
    }
    for (size_t n = count; n < maxBytes; ++n) out[n] = 0;
    return count;
}

KeyCheck CheckManagementKey(std::string_view text) {
    if (!IsHexText(text))
        return Refused(
            L"Invalid Key Value",
            L"The Card Management Key has one or more invalid characters. It must consist of only hex "
            L"characters.");
    KeyCheck check;
    check.key.resize(kPivManagementKeyBytes);
    const size_t bytes = ParseHexKey(text, check.key.data(), kPivManagementKeyBytes);
    // The character count is needed besides the byte count: 47 characters round up to 24 bytes and
    // 50 are cut off at 24, so the bytes alone would let both through.
    if (text.size() != kPivManagementKeyChars || bytes != kPivManagementKeyBytes)
        return Refused(
            L"Invalid Key Length",
            L"The Card Management Key has an invalid length. It must be 24 bytes in hex format (48 "
            L"characters).");
    check.ok = true;
    return check;
}

KeyCheck CheckUnblockKey(std::string_view text) {
    if (!IsHexText(text))
        return Refused(L"Invalid PUK Value",
                       L"The PIN Unblock Key has one or more invalid characters. It must consist of only hex "
                       L"characters.");
    KeyCheck check;
    check.key.resize(kPukParseBytes);
    // With room for 16 bytes, 18 characters give 9 and are refused below; with room for 8 they
    // would be cut to 8 and pass.
    const size_t bytes = ParseHexKey(text, check.key.data(), kPukParseBytes);
    if (text.empty() || bytes < kPukMinBytes || bytes > kPukMaxBytes)
        return Refused(
            L"Invalid PUK Length",
            L"The PIN Unblock Key has an invalid length. It must be 8 to 16 hex characters in length.");
    // Drops the zero filling, so that the key's size is its real length: 10 characters leave 5 of
    // the 16 bytes.
    check.key.resize(bytes);
    check.ok = true;
    return check;
}

bool PivTargetKindAllowed(int kind, bool masterIsGrandMaster) {
    if (kind == kTokenKindGrandMaster) return false;
    return kind != kTokenKindMaster || masterIsGrandMaster;
}

int DefaultPivManagementKey(Platform::SecureBytes& key) {
    return LoadTokenSetting(kSettingManagementKey, kPivManagementKeyBytes, key);
}

}  // namespace Varnock
