// The checks of the PIV card-management settings dialog: the custom
// card-management key and the PIN unblock key as typed, and the keys a
// setting writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_memory.h"

namespace Varnock {

inline constexpr size_t kPivManagementKeyBytes = 24;
inline constexpr size_t kPivManagementKeyChars = 48;
inline constexpr size_t kPukMinBytes = 4;
inline constexpr size_t kPukMaxBytes = 8;
// The unblock key is converted with room for twice its longest form, so an
// over-long one is seen as such.
inline constexpr size_t kPukParseBytes = 16;

// True when every character is 0-9, A-F or a-f (also for an empty text).
bool IsHexText(std::string_view text);

// Converts hexadecimal text into `out`, a "0" appended to an odd length, at
// most `maxBytes` bytes; the rest of `out` up to `maxBytes` is zero. Returns
// the bytes written. The text is assumed to be hexadecimal.
size_t ParseHexKey(std::string_view text, uint8_t* out, size_t maxBytes);

// What a typed key gives: its bytes, or a refusal (caption and text).
struct KeyCheck {
    bool ok = false;
    std::wstring caption;
    std::wstring text;
    Platform::SecureBytes key;
};

// The custom card-management key: 48 hexadecimal characters, 24 bytes.
KeyCheck CheckManagementKey(std::string_view text);
// The PIN unblock key: 4 to 8 bytes of hexadecimal text.
KeyCheck CheckUnblockKey(std::string_view text);

// Whether the settings may be written to a token of kind `kind`: never to a
// GrandMaster, and to a Master only by a GrandMaster.
bool PivTargetKindAllowed(int kind, bool masterIsGrandMaster);

// The card-management key PIV software and existing tokens expect, from
// the deployment settings; 0, or 6 when the setting is missing.
int DefaultPivManagementKey(Platform::SecureBytes& key);

}  // namespace Varnock
