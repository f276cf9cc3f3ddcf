// The deployment values the card features need (keys and reference values
// that must match the tokens in use), read from the [token] settings.
#pragma once

#include <cstddef>

#include "platform/secure_memory.h"

namespace Varnock {

inline constexpr const char* kSettingOfflineCounterKey = "offline_counter_key";  // 32 bytes
inline constexpr const char* kSettingOfflineReference = "offline_reference";     // 32 bytes
inline constexpr const char* kSettingServerTokenPin = "server_token_pin";        // 8 bytes
inline constexpr const char* kSettingManagementKey = "piv_management_key";       // 24 bytes
inline constexpr const char* kSettingCapabilityFixed = "piv_capability_fixed";   // 16 bytes

// The value of exactly `size` bytes. 0, or 6 when it is missing or malformed
// (the settings report which key).
int LoadTokenSetting(const char* key, size_t size, Platform::SecureBytes& out);

}  // namespace Varnock
