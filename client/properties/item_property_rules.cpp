/*
 * Works out both rules from the arguments alone, with no state kept between calls.
 */
#include "client/properties/item_property_rules.h"

namespace Varnock {

std::string LockDescriptionFromName(const std::string& name) {
    const size_t dash = name.find(" - ");
    return dash == std::string::npos ? name : name.substr(dash + 3);
}

GroupRemoval GroupRemovalRule(const TokenId& item, const TokenId& group) {
    const uint64_t k = TokenIdToKey(item), g = TokenIdToKey(group);
    // For a Master key of 1000, groups 1001 to 1063 are refused, 1064 is not.
    if (k < g && g < k + 64) return GroupRemoval::kCreatedByMaster;
    if (g == TokenIdToKey(kEveryoneGroupId)) return GroupRemoval::kEveryone;
    return GroupRemoval::kAllowed;
}

}  // namespace Varnock
