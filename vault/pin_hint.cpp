/*
 * Hashes the PIN text and packs the start of the digest into an integer; 0 is also the result when
 * hashing fails.
 */
#include "vault/pin_hint.h"

#include "platform/secure_memory.h"
#include "token/features/crypto.h"

namespace Varnock {

uint32_t ComputePinHint(std::string_view pin) {
    uint8_t digest[kSha256Size] = {};
    Platform::WipeOnExit<uint8_t[kSha256Size]> wipe(digest);
    if (Sha256(reinterpret_cast<const uint8_t*>(pin.data()), pin.size(), digest) != 0) return 0;
    // Digest bytes 0xAB, 0xCD, 0xEF give 0xABCDE.
    return uint32_t{digest[0]} * 4096 + uint32_t{digest[1]} * 16 + digest[2] / 16;
}

}  // namespace Varnock
