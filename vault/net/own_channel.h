// The own encrypted channel's handshake values: a 34-byte hello in each
// direction (magic E2 2C, then the sender's 32 random bytes), and the
// direction keys derived from those random bytes with the channel key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Varnock {

inline constexpr uint8_t kChannelMagic[2] = {0xE2, 0x2C};
inline constexpr size_t kChannelRandomSize = 32;
inline constexpr size_t kChannelHelloSize = 2 + kChannelRandomSize;
// The server's magic must arrive within this time; then its random bytes.
inline constexpr int kChannelGreetingTimeoutMs = 10000;

// The sender's direction key: AES-256-ECB decryption of its 32 random bytes
// under the channel key. 0, or 31 when the cipher fails.
int DeriveChannelKey(const uint8_t channel_key[32], const uint8_t random[kChannelRandomSize],
                     uint8_t key[32]);

// The two keys after the key agreement, from the 48-byte ECDH secret: the
// client receives with SHA-256 of all 48 bytes and sends with SHA-256 of the
// first 32 (the server the other way round). 0 or 31.
int DeriveAgreementKeys(const uint8_t secret[48], uint8_t client_receive_key[32],
                        uint8_t client_send_key[32]);

}  // namespace Varnock
