/*
 * Holds the decisions behind a token modification, apart from any window: choices and token data
 * come in, a filled request, a verdict or a message goes out. FillModifyRequest sends the current
 * flash layout through LayoutForLevel, so that a new level reaches the flash attributes too.
 * GroupRemovalRule's verdict is put into words by GroupRemovalText.
 */
#include "client/master/modify_rules.h"

#include "client/master/security_levels.h"
#include "token/token_result.h"

namespace Varnock {
namespace {

// A token's own groups take the identifiers that follow its own.
constexpr uint64_t kOwnGroupIds = 63;

std::wstring PortHint(const std::wstring& term) {
    return L" If this problem persists, try using a different USB port or hub to connect the " + term + L".";
}

}  // namespace

void FillModifyRequest(TokenOperationRequest& request, const ModifyChoices& choices) {
    request.type = kOperationModify;
    request.groups = choices.groups;
    request.fullModification = choices.registered ? 1 : 0;
    // For a token that is not registered only the groups are asked for; the lock, level and flash
    // fields keep what the request held.
    if (!choices.registered) return;
    request.lockGiven = choices.personalization != kKeepPersonalization ? 1 : 0;
    request.securityLevel = choices.level;
    const bool offline = (choices.level & kLevelOfflineBit) != 0;
    // An offline level is written even when unchanged, because its end and number of uses may have
    // been picked anew.
    if (choices.level != choices.currentLevel || offline) {
        SetRequestLevelSettings(request, choices.level, choices.managementServer, choices.pickedOfflineEnd,
                                choices.maxOfflineUses);
        if (choices.flashSizeMb != 0)
            SetRequestFlashLayout(request, LayoutForLevel(choices.currentFlash, choices.level));
    }
}

FlashLayoutRecord CurrentFlashLayout(const TokenInfo& info) {
    FlashLayoutRecord record;
    record.customStartup = info.flashLayoutFlag;
    record.startupSizeMb = static_cast<int32_t>(info.flashPartition);
    record.startupAttribute = info.flashAttributes[0];
    record.levelByte = info.flashAttributes[1];
    record.encryptedAttribute = info.flashAttributes[2];
    return record;
}

// Attributes marked read-only stay as they are; the others take the whole level byte. The startup
// fields are never touched.
FlashLayoutRecord LayoutForLevel(FlashLayoutRecord record, uint8_t level) {
    if (!(record.levelByte & kFlashReadOnly)) record.levelByte = level;
    if (!(record.encryptedAttribute & kFlashReadOnly)) record.encryptedAttribute = level;
    return record;
}

bool FlashUnlockAsks(const FlashLayoutRecord& record) {
    return record.customStartup != 0 && record.startupAttribute != 0;
}

// The order decides which reason is given: on an unregistered token a written group gets the first
// one, even if it is Everyone. Everyone can still be removed when the token was not yet a member.
GroupRemoval GroupRemovalRule(const TokenId& group, bool wasMember, bool registered,
                              const TokenId& targetStoredId) {
    if (!registered && wasMember) return GroupRemoval::kWrittenToUnregistered;
    const uint64_t key = TokenIdToKey(group), own = TokenIdToKey(targetStoredId);
    // With own key 1000, keys 1001 to 1063 are its own groups. The first test shuts out the
    // token's own key, whose difference is 0, and keeps the unsigned subtraction from wrapping.
    if (key > own && key - own <= kOwnGroupIds) return GroupRemoval::kOwnGroup;
    if (group == kEveryoneGroupId && wasMember) return GroupRemoval::kEveryone;
    return GroupRemoval::kAllowed;
}

std::wstring GroupRemovalText(GroupRemoval rule, const std::wstring& term) {
    switch (rule) {
        case GroupRemoval::kWrittenToUnregistered:
            return L"This group is already written to the " + term + L" and can only be removed by the " +
                   term + L"'s registered Master.";
        case GroupRemoval::kOwnGroup:
            return L"This group was created by this " + term + L" and cannot be removed.";
        case GroupRemoval::kEveryone:
            return L"The Everyone group cannot be removed from this " + term + L".";
        case GroupRemoval::kAllowed:
            break;
    }
    return {};
}

ResultMessage ModifyResultMessage(int result, uint8_t level, const std::wstring& term) {
    if (result == kTokenOk)
        return {L"Modification Complete", L"The " + term + L" was successfully modified.",
                ResultMessage::kInformation};
    if (result == kTokenNoMemory)
        return {term + L" Memory Full",
                L"Not all of the groups could be written because the " + term + L" memory is full.",
                ResultMessage::kWarning};
    const std::wstring head = L"There was an error while modifying the " + term + L".";
    // Only a wrong PIN together with an offline level gets the Management Key text; a wrong PIN at
    // another level falls through to the port hint.
    if (result == kTokenWrongPin && (level & kLevelOfflineBit))
        return {L"Modification Failed",
                head +
                    L" The current security level is only supported when the default PIV Card Management "
                    L"Key is enabled on the " +
                    term + L".",
                ResultMessage::kError};
    return {L"Modification Failed", head + PortHint(term), ResultMessage::kError};
}

}  // namespace Varnock
