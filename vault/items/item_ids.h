// Text forms of the identifiers a vault view shows: vault numbers, token and
// group identifiers, management-policy identifiers, and the rules that tell
// such texts apart from names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "token/token_id.h"

namespace Varnock {

// A six-byte item identifier: 00 and a token or group identifier, or a
// management-policy identifier (first byte 03).
using ItemId = std::array<uint8_t, 6>;

inline constexpr uint8_t kPolicyIdKind = 0x03;
// A vault's number is 2^40 plus a five-byte value.
inline constexpr uint64_t kVaultNumberBase = uint64_t{1} << 40;
inline constexpr size_t kVaultIdTextLength = 11;
inline constexpr size_t kTokenIdTextLength = 14;

// "%llX": upper-case hexadecimal without leading zeros.
std::string FormatVaultId(uint64_t number);
// Texts shorter than 11 characters give 0; otherwise the last ten characters
// are read as a token identifier and the result is 2^40 plus its number form.
uint64_t ParseVaultId(std::string_view text);
// Whether the text names a vault: exactly 11 characters beginning "1".
bool IsVaultIdText(std::string_view text);
// "%02X-%02X-%02X-%02X-%02X-%02X".
std::string FormatPolicyId(const ItemId& id);
// Hexadecimal pairs (either case), " ", "-" and ":" skipped between them, at
// most six; exactly five read move one place right behind a 00, so a token
// identifier becomes a six-byte identifier. Reading stops at any other
// character.
ItemId ParseItemId(std::string_view text);
// The identifier of a token or group inside an item identifier.
TokenId ItemIdToken(const ItemId& id);
ItemId TokenItemId(const TokenId& id);
bool IsPolicyItemId(const ItemId& id);
// A Master's or GrandMaster's sub-identifier: a token group that the Master
// manages (its kind byte is a Master's and its last byte has any of its low
// six bits set).
bool IsManagedGroupId(const TokenId& id);
// A vault name that could be taken for an identifier: 11 characters beginning
// "10", or more than 13 characters with "-" at the 3rd, 6th, 9th and 12th.
bool LooksLikeIdentifier(std::string_view name);

}  // namespace Varnock
