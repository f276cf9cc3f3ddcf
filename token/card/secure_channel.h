// The material the direct secure channel is set up with, from the deployment
// settings: the set-up key and vector that open the token's wrapped channel
// key, and the block that encrypts each command's counter block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Varnock {

struct ChannelMaterial {
    std::array<uint8_t, 32> setupKey{};
    std::array<uint8_t, 16> setupIv{};
    std::array<uint8_t, 16> wrapBlock{};
    ~ChannelMaterial();
};

// 0, or the settings error (the missing key is reported).
int LoadChannelMaterial(ChannelMaterial& out);

// Bytes from the system's random source; false when it gives fewer.
bool SystemRandom(uint8_t* out, size_t count);

// Wrapped commands are element 56 of the encrypted counter block and the
// encrypted APDU; a wrapped reply is the counter block in clear, the encrypted
// data and the status word in clear.
inline constexpr uint32_t kTagWrapped = 0x56;
inline constexpr uint32_t kTagPlain = 0x57;
inline constexpr size_t kCounterBlock = 16;
// Largest plain reply a partner may hand back.
inline constexpr size_t kRelayedReplyMax = 286;

}  // namespace Varnock
