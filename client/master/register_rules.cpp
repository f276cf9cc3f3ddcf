/*
 * Turns the register dialog's choices into a request and words its messages, without touching a
 * window or a token. FillRegisterRequest sets the level first, because the flash layout is
 * computed from it. MasterGroupsAlreadyCopied is a test to make before registering, and the text
 * functions build the refusals and the completion message, which takes the flash notes as its
 * middle part.
 */
#include "client/master/register_rules.h"

#include "client/flash/flash_layout_rule.h"
#include "client/master/security_levels.h"

namespace Varnock {
namespace {

// A Master's groups take the identifiers that follow its own.
constexpr uint64_t kMasterGroupIds = 63;
// Flash of tokens before this version may need formatting after registering.
constexpr uint8_t kVersionFlashReady = 119;

// The shared end of both refusals. It opens with a space and in mid-sentence because the callers
// put it straight after the model name.
std::wstring ClearFirstTail(const std::wstring& model) {
    return L" instead of registering it again.\n\nClick the \"Different Operation\" button for options to "
           L"clear or "
           L"modify this " +
           model + L", or connect a different " + model + L".";
}

}  // namespace

void FillRegisterRequest(TokenOperationRequest& request, const RegisterChoices& choices) {
    request.type = kOperationRegister;
    request.securityLevel = choices.level;
    // A PIN-only token gets no management server or offline limits in its request.
    if (choices.level != kLevelPinOnly)
        SetRequestLevelSettings(request, choices.level, choices.managementServer, choices.pickedOfflineEnd,
                                choices.maxOfflineUses);
    request.lockGiven = choices.lock ? 1 : 0;
    request.groups = choices.groups;
    // Without flash the layout and the final mode keep the values the request came with.
    if (choices.flashSizeMb != 0) {
        FlashLayoutRecord record;
        ComputeFlashLayout(choices.startupOption, choices.encryptedOption, request.securityLevel,
                           choices.allocationPercent, choices.flashSizeMb, record);
        SetRequestFlashLayout(request, record);
        // A custom read-only startup disk ends in mode 3, which leaves it open for writing as
        // RegistrationFlashNotes tells the user; the other startup options end in mode 2.
        request.finalFlashMode = choices.startupOption == kStartupCustomReadOnly ? 3 : 2;
    }
}

// One match is enough to answer true. For a target whose key is 1000 the loop looks for 1001 to
// 1063; 1000 itself is not looked for.
bool MasterGroupsAlreadyCopied(const TokenId& targetAppletId, const std::vector<TokenGroup>& masterGroups) {
    const uint64_t key = TokenIdToKey(targetAppletId);
    for (uint64_t n = 1; n <= kMasterGroupIds; ++n) {
        if (FindGroup(masterGroups, MakeTokenId(key + n)) >= 0) return true;
    }
    return false;
}

std::wstring AlreadyPersonalizedText(const std::wstring& model) {
    return L"This " + model +
           L" has already been personalized. Before it can be registered to a Master, or GrandMaster, it "
           L"must "
           L"first be cleared. If you have the registered Master you should modify the " +
           model + ClearFirstTail(model);
}

std::wstring AlreadyProvisionedText(const std::wstring& model) {
    return L"This " + model +
           L" has PIV smart card information on it. Before it can be registered to a Master, or GrandMaster, "
           L"it "
           L"must first be cleared. If you have the registered Master you should modify the " +
           model + ClearFirstTail(model);
}

std::wstring RegistrationFailedText(const std::wstring& model) {
    return L"There was an error while registering. If this problem persists, try using a different USB port "
           L"or "
           L"hub to connect the " +
           model + L".";
}

// Both notes can apply at once. Each ends with its own space or blank line, so the completion text
// can follow directly. Version 118 gets the formatting note, 119 does not.
std::wstring RegistrationFlashNotes(int startupOption, uint8_t version, const std::wstring& model) {
    std::wstring notes;
    if (startupOption == kStartupCustomReadOnly)
        notes += L"The custom startup disk has been opened for writing and will become read-only when the " +
                 model + L" is removed.\n\n";
    if (version < kVersionFlashReady)
        notes += L"Flash on this " + model + L" may need to be formatted before it can be used. ";
    return notes;
}

// Empty notes simply drop out, as the blank line before them belongs to the fixed text.
std::wstring RegistrationCompleteText(const std::wstring& model, bool grandMaster,
                                      const std::wstring& notes) {
    const std::wstring master = grandMaster ? L"GrandMaster" : L"Master";
    return L"The " + model + L" was successfully registered to the " + master + L".\n\n" + notes +
           L"If you are done registering " + model + L"s, disconnect your " + master + L" now.";
}

}  // namespace Varnock
