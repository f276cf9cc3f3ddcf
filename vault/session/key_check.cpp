/*
 * Encrypts the stored identifier's eight bytes in place with AES counter mode, lowest byte first
 * both ways, so a second run on the result gives the identifier back.
 */
#include "vault/session/key_check.h"

#include "vault/net/aes_context.h"

namespace Varnock {

bool KeyCheckId(const uint8_t key[32], const VaultKeySettings& settings, uint64_t stored_id,
                uint64_t& check_id) {
    // A counter of another size is refused before the cipher reads it.
    if (settings.key_check_counter.size() != kAesCounterSize) return false;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(stored_id >> (8 * i));
    AesCtrContext ctr;
    if (!ctr.SetKey(key, settings.key_check_counter.data()) || !ctr.Crypt(bytes, bytes, sizeof bytes))
        return false;
    check_id = 0;
    for (int i = 0; i < 8; ++i) check_id |= uint64_t{bytes[i]} << (8 * i);
    return true;
}

}  // namespace Varnock
