/*
 * Returns a verdict for the first check that fails, so later fields are not reported until the
 * earlier ones pass.
 */
#include "client/links/soft_token_form.h"

namespace Varnock {

SoftTokenFormVerdict CheckSoftTokenForm(std::wstring_view userName, std::string_view newPin,
                                        std::string_view verifyPin) {
    if (userName.empty())
        return {SoftTokenField::kUserName, L"Invalid User Name",
                L"A user name must be specified to continue.", false};
    if (newPin.empty())
        return {SoftTokenField::kNewPin, L"Invalid PIN", L"A new PIN must be specified to continue.", false};
    if (verifyPin.empty())
        return {SoftTokenField::kVerifyPin, L"Invalid PIN",
                L"The PIN must be entered again in order to continue.", false};
    // Neither PIN is empty here. The user is sent back to the first of the two fields with its
    // text selected, so typing replaces it.
    if (newPin != verifyPin)
        return {SoftTokenField::kNewPin, L"Invalid PIN", L"The new PINs do not match.", true};
    return {};
}

}  // namespace Varnock
