/*
 * Wipes the secrets of a request when it is destroyed, and holds the bit rules that fit its
 * security level to the offline deadline and its group flags to the level.
 */
#include "token/master/operation_request.h"

#include "platform/secure_memory.h"

namespace Varnock {

TokenOperationRequest::~TokenOperationRequest() {
    Platform::WipeSecret(pin);
    Platform::WipeSecret(managementKey);
    Platform::WipeSecret(puk);
}

PivSlotOperation::~PivSlotOperation() {
    for (auto& part : parts) Platform::WipeSecret(part);
}

std::vector<uint8_t> TokenIdToBytes(const TokenId& id) {
    return std::vector<uint8_t>(id.bytes.begin(), id.bytes.end());
}

// A deadline equal to now counts as past. Level 0x11 with deadline 0 becomes 0x09; a level without
// 0x10 is left alone, limits included.
void ApplyOfflineRule(TokenOperationRequest& request, std::time_t now) {
    if (!(request.securityLevel & 0x10) || request.offlineDeadline > static_cast<int64_t>(now)) return;
    request.securityLevel = static_cast<uint8_t>((request.securityLevel & ~0x10) | 0x08);
    request.offlineDeadline = 0;
    request.maxOfflineUses = 0;
}

// Flags 0x02 under level 0x10 give 0x12 and then 0x13 through the added bit; under level 0x08 they
// give 0x0A.
uint8_t GroupFlagsForLevel(uint8_t flags, uint8_t level) {
    uint8_t out = static_cast<uint8_t>((flags & ~0x18) | (level & 0x18));
    if (out & 0x10) out |= 0x01;
    return out;
}

}  // namespace Varnock
