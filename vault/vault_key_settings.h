// Deployment values of vault keys and sealed policies ([vault] group): they
// must equal what existing vaults, tokens, servers and stored policies use.
#pragma once

#include <cstdint>

#include "platform/secure_memory.h"

namespace Varnock {

struct VaultKeySettings {
    Platform::SecureBytes unwrap_iv;          // 16 bytes: first part of the unwrap constant
    Platform::SecureBytes unwrap_key;         // 32 bytes: its second part
    Platform::SecureBytes key_check_counter;  // 16-byte initial counter block
    Platform::SecureBytes name_counter;       // 16-byte initial counter block
    uint8_t name_offset = 0;                  // subtracted from a name's length for the counter
    uint8_t name_marker = 0;                  // first byte of every decrypted name component
    uint64_t keyless_key_id = 0;              // the vault key identifier of keyless vaults
};

struct PolicySealSettings {
    Platform::SecureBytes iv;         // 16 bytes
    Platform::SecureBytes parameter;  // 32 bytes
};

// 0, 2 when a value is missing, 87 when one is malformed.
int ReadVaultKeySettings(VaultKeySettings& out);
int ReadPolicySealSettings(PolicySealSettings& out);

}  // namespace Varnock
