/*
 * Decides whose a token is by comparing identifiers with registration blobs, numbers a Master's
 * further identifiers by plain addition, and brings a request's groups under one level. It keeps
 * no state.
 */
#include "token/master/master_rules.h"

#include <algorithm>

#include "token/master/operation_request.h"

namespace Varnock {

namespace {

constexpr uint64_t kSubIdentifierSpan = 64;

}  // namespace

bool IsMasterKindByte(uint8_t kind) {
    return kind == kKindByteMaster || kind == kKindByteGrandMaster;
}

// Only the blob's leading bytes are compared, as many as an identifier has.
bool BlobCarries(const RegistrationBlob& blob, const TokenId& id) {
    return std::equal(id.bytes.begin(), id.bytes.end(), blob.begin());
}

bool IsRegisteredTo(const ManagementInfo& info, const TokenId& master) {
    return BlobCarries(info.blob83, master) || BlobCarries(info.blob82, master);
}

TokenId SubIdentifier(const TokenId& id, int k) {
    return MakeTokenId(TokenIdToKey(id) + static_cast<uint64_t>(k));
}

// The base itself is excluded: for 0x100 the range is 0x101 to 0x13F, the 63 values SubIdentifier
// gives for k from 1 to 63.
bool IsSubIdentifierOf(const TokenId& candidate, const TokenId& id) {
    const uint64_t base = TokenIdToKey(id), value = TokenIdToKey(candidate);
    return value > base && value < base + kSubIdentifierSpan;
}

// Everyone takes the level whole, the others only its bits 0x18: under level 0x09 a group with
// flags 0x13 becomes 0x0B, while Everyone becomes 0x09.
void PrepareRequestGroups(std::vector<TokenGroup>& groups, uint8_t level) {
    bool everyone = false;
    for (TokenGroup& group : groups) {
        if (group.id == kEveryoneGroupId) {
            group.flags = level;
            everyone = true;
        } else {
            group.flags = GroupFlagsForLevel(group.flags, level);
        }
    }
    if (!everyone) groups.push_back(TokenGroup{kEveryoneGroupId, kEveryoneName, level});
}

}  // namespace Varnock
