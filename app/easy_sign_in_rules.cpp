/*
 * Finds the first fault in the entered texts, without touching any window, and words the message
 * for an empty field.
 */
#include "app/easy_sign_in_rules.h"

namespace App {

EasyVerdict CheckEasySignIn(const EasyFields& fields) {
    for (int i = 0; i < kEasyFieldCount; ++i) {
        // The index doubles as the EasyField value: an empty third entry gives 2,
        // kNewPasswordAgain. A lone space counts as filled.
        if (fields[i].empty()) return {EasyCheck::kEmptyField, i};
    }
    if (fields[kNewPassword] != fields[kNewPasswordAgain]) return {EasyCheck::kPasswordsDiffer, -1};
    return {};
}

const char* EasyEmptyFieldText(int field) {
    switch (field) {
        case kNewUserName:
            return "Please choose a user name.";
        case kNewPassword:
            return "Please choose a password.";
        case kNewPasswordAgain:
            return "Please enter the new password again.";
        case kExistingId:
            return "Please enter your Tolvane ID.";
        case kExistingPassword:
            return "Please enter your Tolvane password.";
        // Also catches -1, the field of a verdict without an empty entry.
        default:
            return "Please fill in every field.";
    }
}

}  // namespace App
