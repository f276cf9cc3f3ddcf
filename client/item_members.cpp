/*
 * Converts between duplicate-set members, item names, token keys and the values the dialog shows.
 */
#include "client/item_members.h"

namespace Varnock {

TokenId DuplicateMemberId(const ItemId& member) {
    TokenId id;
    std::copy(member.begin(), member.begin() + 5, id.bytes.begin());
    return id;
}

bool DuplicateMemberBlocked(const ItemId& member) {
    return member[5] != 0;
}

void SetDuplicateMemberBlocked(ItemId& member, bool blocked) {
    member[5] = blocked ? 1 : 0;
}

std::string LockDescriptionFromName(const std::string& name) {
    const size_t dash = name.find(" - ");
    return dash == std::string::npos ? name : name.substr(dash + 3);
}

GroupRemoval GroupRemovalRule(const TokenId& item, const TokenId& group) {
    const uint64_t k = TokenIdToKey(item), g = TokenIdToKey(group);
    // With `item` at key 1000, groups 1001 to 1063 match, while 1000 and 1064 do not. Tested
    // first, so it wins over the Everyone answer.
    if (k < g && g < k + 64) return GroupRemoval::kCreatedByMaster;
    if (g == TokenIdToKey(kEveryoneGroupId)) return GroupRemoval::kEveryone;
    return GroupRemoval::kAllowed;
}

}  // namespace Varnock
