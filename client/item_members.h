// What the item properties dialog reads and writes of a management item: the
// members of a token's duplicate set (each an identifier and a blocked byte),
// the item's contact texts and blocked flag, and the rules of its groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"
#include "vault/item_ids.h"
#include "vault/vault_item.h"

namespace Varnock {

// A duplicate-set member: five identifier bytes, then the blocked byte
// (0 active, anything else blocked).
TokenId DuplicateMemberId(const ItemId& member);
bool DuplicateMemberBlocked(const ItemId& member);
void SetDuplicateMemberBlocked(ItemId& member, bool blocked);

// A token or group item's contact texts and blocked flag.
inline std::string& ItemEmail(VaultItem& item) {
    return item.member_text_a;
}
inline std::string& ItemTelephone(VaultItem& item) {
    return item.member_text_b;
}
inline bool& ItemBlocked(VaultItem& item) {
    return item.member_flag;
}

// The description a queued personalization gives the token: the item's name,
// or what follows its first " - ".
std::string LockDescriptionFromName(const std::string& name);

// Whether a Master item (identifier `item`) may drop membership of `group`:
// not the Everyone group, and not a group the Master created (keys above the
// Master's own, less than 64 above).
enum class GroupRemoval { kAllowed, kCreatedByMaster, kEveryone };
GroupRemoval GroupRemovalRule(const TokenId& item, const TokenId& group);

// A request carries at most this many groups.
inline constexpr size_t kMaxQueuedGroups = 201;

}  // namespace Varnock
