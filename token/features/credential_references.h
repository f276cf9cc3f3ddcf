// The references a token verifies (PIN, the three security answers, the
// offline reference), which moved with the applet version, the security-state
// bits, and the offline-use counter's plain block.
#pragma once

#include <array>
#include <cstdint>

#include "token/token_id.h"

namespace Varnock {

inline constexpr uint8_t kStatePin = 0x01;
inline constexpr uint8_t kStateAnswer = 0x04;
inline constexpr uint8_t kStateOffline = 0x10;
inline constexpr uint8_t kStateFromToken = 0x80;  // the token reported the byte itself

// Answer 1-3 (82-84, A2-A4 from version 112).
uint8_t AnswerReference(int answer, int version);
// 85, A5 from version 112.
uint8_t OfflineReference(int version);

inline constexpr size_t kOfflineCounterSize = 32;
using OfflineCounterBlock = std::array<uint8_t, kOfflineCounterSize>;
// Fills bytes 0-3 (the count, least significant first) and 4-8 (the applet
// identifier) of a block whose other bytes are random already.
void PutOfflineCount(OfflineCounterBlock& plain, uint32_t count, const TokenId& appletId);
// The count of a decrypted block, or -1 when another token wrote it.
int32_t OfflineCountOf(const OfflineCounterBlock& plain, const TokenId& appletId);

}  // namespace Varnock
