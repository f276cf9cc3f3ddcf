// The plain names of an encrypted vault's files and folders: each path
// component is encrypted on its own under the vault key.
#pragma once

#include <cstdint>
#include <string>

#include "vault/vault_key_settings.h"

namespace Varnock {

// Decrypts a stored path ("\" between components; a last "*" stays "*").
// 0, or 5 at the first component that does not decrypt to a name (the
// components before it stay in `plain`).
int DecryptVaultPath(const std::string& stored, const uint8_t key[32], const VaultKeySettings& settings,
                     std::string& plain);

// One name encrypted as the server stores it (for test servers and tools).
std::string EncryptVaultName(const std::string& name, const uint8_t key[32],
                             const VaultKeySettings& settings);

}  // namespace Varnock
