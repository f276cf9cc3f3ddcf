/*
 * Maps an answer number and the applet version to reference bytes, and packs and unpacks the count
 * and token identifier of the plain counter block.
 */
#include "token/features/credential_references.h"

#include <algorithm>

#include "token/card/applet_versions.h"

namespace Varnock {

uint8_t AnswerReference(int answer, int version) {
    // The base lies one below answer 1: answer 3 gives 0x84 or 0xA4.
    const uint8_t base = version >= kVersionNewReferences ? 0xA1 : 0x81;
    return static_cast<uint8_t>(base + answer);
}

uint8_t OfflineReference(int version) {
    return version >= kVersionNewReferences ? 0xA5 : 0x85;
}

void PutOfflineCount(OfflineCounterBlock& plain, uint32_t count, const TokenId& appletId) {
    for (int i = 0; i < 4; ++i) plain[i] = static_cast<uint8_t>(count >> (8 * i));
    std::copy(appletId.bytes.begin(), appletId.bytes.end(), plain.begin() + 4);
}

int32_t OfflineCountOf(const OfflineCounterBlock& plain, const TokenId& appletId) {
    if (!std::equal(appletId.bytes.begin(), appletId.bytes.end(), plain.begin() + 4)) return -1;
    // The top byte is made unsigned first, because shifting 0x80 or more by 24 would overflow int.
    return static_cast<int32_t>(plain[0] | plain[1] << 8 | plain[2] << 16 |
                                static_cast<uint32_t>(plain[3]) << 24);
}

}  // namespace Varnock
