// What the modify dialog decides apart from its window: the request its
// Apply and Unlock Flash send, which group unchecks it refuses, and when
// Unlock Flash has to ask which disk to open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/flash/flash_layout_rule.h"
#include "token/master/operation_request.h"
#include "token/token_id.h"
#include "token/token_info.h"

namespace Varnock {

// The personalization option's items.
enum PersonalizationOption : int {
    kKeepPersonalization = 0,
    kSetPersonalization = 1,
    kClearPersonalization = 2,
};

// The dialog's choices for a target, as its controls hold them.
struct ModifyChoices {
    bool registered = false;  // the target is registered to this Master
    int personalization = kKeepPersonalization;
    uint8_t level = 1;
    uint8_t currentLevel = 1;      // the target's, as read when it was selected
    std::string managementServer;  // the Master's
    int64_t pickedOfflineEnd = 0;  // seconds since 1970
    int32_t maxOfflineUses = 0;
    std::vector<TokenGroup> groups;  // the checked ones, in list order
    uint32_t flashSizeMb = 0;        // 0: the target has no flash
    FlashLayoutRecord currentFlash;  // the target's record
};

// Fills a modify request from the choices. An unregistered target gets the
// groups only; the description and PIN are the caller's to set, and only
// with "Set personalization".
void FillModifyRequest(TokenOperationRequest& request, const ModifyChoices& choices);

// The flash layout record a token holds.
FlashLayoutRecord CurrentFlashLayout(const TokenInfo& info);

// The record a level change writes back: the level byte and the encrypted
// disk attribute take the level unless they are read-only.
FlashLayoutRecord LayoutForLevel(FlashLayoutRecord record, uint8_t level);

// Unlock Flash asks which disk to open only for a custom read-only startup disk.
bool FlashUnlockAsks(const FlashLayoutRecord& record);
// The final flash modes of an unlock.
inline constexpr int32_t kUnlockStartupDisk = 3;
inline constexpr int32_t kUnlockEncryptedDisk = 5;

// Why a group may not be unchecked.
enum class GroupRemoval { kAllowed, kWrittenToUnregistered, kOwnGroup, kEveryone };

// The rule for unchecking the group `group`: `wasMember` says the target held
// it when the list was filled.
GroupRemoval GroupRemovalRule(const TokenId& group, bool wasMember, bool registered,
                              const TokenId& targetStoredId);

// The refusal texts of the group list, and the result messages; `term` names
// the target.
std::wstring GroupRemovalText(GroupRemoval rule, const std::wstring& term);
// The message of an Apply result: caption, text, and whether it is an error.
struct ResultMessage {
    std::wstring caption;
    std::wstring text;
    enum Icon { kInformation, kWarning, kError } icon = kInformation;
};
ResultMessage ModifyResultMessage(int result, uint8_t level, const std::wstring& term);

}  // namespace Varnock
