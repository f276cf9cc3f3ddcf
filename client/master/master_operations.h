// The Master operations as the loop runs them: each one's dialog and the
// rights it needs of the Master.
#pragma once

#include <cstdint>
#include <memory>

#include "token/features/rights.h"
#include "token/handle/token_handle.h"

class wxDialog;
class wxWindow;

namespace Varnock {

enum MasterOperation : int {
    kRegisterTokens = 0,
    kDuplicateTokens = 1,
    kModifyTokens = 2,
    kClearTokens = 3,
    kEditGroups = 4,
    kManageSmartCards = 5,
};

// The group list also needs the security answer.
inline constexpr uint8_t MasterOperationRights(int operation) {
    return operation == kEditGroups ? static_cast<uint8_t>(kRightPin | kRightAnswer) : kRightPin;
}

// The operation's dialog over `parent`, working with the unlocked Master in
// `master`; null for an index that names no operation.
std::unique_ptr<wxDialog> MakeMasterOperationDialog(int operation, wxWindow* parent, Token& master);

}  // namespace Varnock
