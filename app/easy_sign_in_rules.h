// The checks of the easy sign-in setup, apart from its dialog.
#pragma once

#include <array>
#include <string>

namespace App {

// The five edits in their focus order: new user name, new password, the new
// password again, the existing Tolvane ID, the existing password.
enum EasyField { kNewUserName, kNewPassword, kNewPasswordAgain, kExistingId, kExistingPassword };
inline constexpr int kEasyFieldCount = 5;
using EasyFields = std::array<std::wstring, kEasyFieldCount>;

enum class EasyCheck { kOk, kEmptyField, kPasswordsDiffer };

struct EasyVerdict {
    EasyCheck check = EasyCheck::kOk;
    int field = -1;  // the first empty field, for kEmptyField
};

// Empty fields first, in focus order; then the two new passwords, compared
// exactly (letter case counts).
EasyVerdict CheckEasySignIn(const EasyFields& fields);

// What the dialog says when `field` is the first empty one.
const char* EasyEmptyFieldText(int field);

}  // namespace App
