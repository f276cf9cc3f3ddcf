// Rules of the item properties dialog: the description of a queued
// personalization and which group memberships a Master item keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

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
