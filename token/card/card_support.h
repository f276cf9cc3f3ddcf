// Small rules shared by the card layer: the form in which a reference value
// (PIN, answer) travels, the pass-phrase strength rule, group-list helpers,
// byte and time conversions, and the key identifiers of the channel modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_memory.h"
#include "token/token_id.h"

namespace Varnock {

inline constexpr uint8_t kReferencePin = 0x80;
// The bytes of a PIN that the token keeps: a longer PIN is cut to them, so its
// strength is judged on them, and a new PIN is refused up front where it is typed.
inline constexpr size_t kMaxPinLength = 8;
// Shorter reference values travel padded with FF to this size.
inline constexpr size_t kReferenceValueSize = kMaxPinLength;

// The part of a PIN that the token stores and verifies: its first
// kMaxPinLength bytes.
inline std::string_view StoredPin(std::string_view pin) {
    return pin.substr(0, kMaxPinLength);
}

// The bytes a reference value travels as, in VERIFY, in CHANGE REFERENCE DATA
// and when it is set: padded with FF to 8 bytes. The PIN is always exactly 8
// bytes (longer PINs are cut), because the card's PIN and the two halves of
// the PIN change are 8 bytes each; so a PIN that was set verifies as typed.
std::vector<uint8_t> ReferenceCardForm(uint8_t reference, std::string_view value);

// At least 8 characters (up to a NUL) from at least 3 of the classes a-z,
// A-Z, 0-9 and any other.
bool IsStrongPassphrase(std::string_view text);
// Copies the group's name and flags into the entry with its identifier,
// unless that entry has a name and the group's name is only its identifier's
// text. False when no entry has the identifier.
bool MergeGroup(const TokenGroup& group, std::vector<TokenGroup>& groups);
// Stable, by the names' bytes and then their lengths.
void SortGroupsByName(std::vector<TokenGroup>& groups);
bool HasGroup(const std::vector<TokenGroup>& groups, const TokenId& id);

std::vector<uint8_t> StringToBytes(std::string_view text);
std::string BytesToString(const uint8_t* begin, const uint8_t* end);
std::vector<uint8_t> BytesFromMemory(const void* data, size_t length);

// The start (00:00 UTC) of the current day plus the days, in seconds since 1970.
int64_t DaysFromToday(int64_t days);
int64_t DaysFromToday(int64_t days, std::time_t now);

// The token key that wraps a channel key for a channel mode: 1 FF-FF-FF-FF-FF,
// 2-7 00-00-00-00-04 to 00-00-00-00-09, any other 00-00-00-00-00.
TokenId ChannelKeyIdentifier(int mode);

}  // namespace Varnock
