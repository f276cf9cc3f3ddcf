// The tests' way to the vault client's session state and transport steps,
// which the client keeps to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vault/vault_client.h"

namespace Varnock {

struct VaultClientTestAccess {
    static VaultClientState& Session(VaultClient& client) { return client.Session(); }
    static int Rekey(VaultClient& client, const uint8_t receive_key[kVaultKeySize],
                     const uint8_t send_key[kVaultKeySize]) {
        return client.Rekey(receive_key, send_key);
    }
    static int AgreeSessionKeys(VaultClient& client) { return client.AgreeSessionKeys(); }
    static int Exchange(VaultClient& client, const uint8_t* data, size_t count, std::vector<uint8_t>& reply,
                        int timeout_ms) {
        return client.Exchange(data, count, reply, timeout_ms);
    }
};

}  // namespace Varnock
