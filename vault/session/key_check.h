// The key-check identifier: proof to the server that the client holds the
// open vault's key without showing it.
#pragma once

#include <cstdint>

#include "vault/vault_key_settings.h"

namespace Varnock {

// Stored key identifier XOR the first 8 bytes of the AES-256-CTR key stream
// under the vault key from the key-check counter (the identifier's bytes in
// little-endian order). False when the cipher fails.
bool KeyCheckId(const uint8_t key[32], const VaultKeySettings& settings, uint64_t stored_id,
                uint64_t& check_id);

}  // namespace Varnock
