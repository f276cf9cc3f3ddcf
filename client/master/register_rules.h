// What the register dialog decides and says, apart from its window: the
// request it applies, its refusals and its completion message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/master/operation_request.h"
#include "token/token_id.h"
#include "token/token_info.h"

namespace Varnock {

// The dialog's choices, as its controls hold them.
struct RegisterChoices {
    uint8_t level = 1;
    int32_t maxOfflineUses = 0;
    int64_t pickedOfflineEnd = 0;  // the picker's value, seconds since 1970
    bool lock = false;
    std::vector<TokenGroup> groups;  // the checked ones, in list order
    std::string managementServer;    // the Master's, for a level other than PIN only
    uint32_t flashSizeMb = 0;        // the target's; 0 without a flash disk
    int startupOption = 0;
    int encryptedOption = 0;
    int allocationPercent = 0;
};

// Fills a register request from the choices; the description and PIN are
// the caller's to set (the PIN is wiped with the request).
void FillRegisterRequest(TokenOperationRequest& request, const RegisterChoices& choices);

// A target Master whose group identifiers (its own identifier plus 1 to 63)
// are already among the GrandMaster's groups: registering would make two
// groups of one identifier with different keys.
bool MasterGroupsAlreadyCopied(const TokenId& targetAppletId, const std::vector<TokenGroup>& masterGroups);

// The refusals of a token that must be cleared first.
std::wstring AlreadyPersonalizedText(const std::wstring& model);
std::wstring AlreadyProvisionedText(const std::wstring& model);
std::wstring RegistrationFailedText(const std::wstring& model);

// What the completion message adds about the flash disk (empty without one).
std::wstring RegistrationFlashNotes(int startupOption, uint8_t version, const std::wstring& model);
std::wstring RegistrationCompleteText(const std::wstring& model, bool grandMaster, const std::wstring& notes);

}  // namespace Varnock
