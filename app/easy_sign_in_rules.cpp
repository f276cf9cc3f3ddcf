#include "app/easy_sign_in_rules.h"

namespace App {

EasyVerdict CheckEasySignIn(const EasyFields& fields) {
    for (int i = 0; i < kEasyFieldCount; ++i) {
        if (fields[i].empty()) return {EasyCheck::kEmptyField, i};
    }
    if (fields[kNewPassword] != fields[kNewPasswordAgain]) return {EasyCheck::kPasswordsDiffer, -1};
    return {};
}

}  // namespace App
