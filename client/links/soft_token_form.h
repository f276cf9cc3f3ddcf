// The checks of the soft-token form before it is accepted, in the order the
// user meets them. Pure, so that a table tests it.
#pragma once

#include <string>
#include <string_view>

namespace Varnock {

enum class SoftTokenField { kNone, kUserName, kNewPin, kVerifyPin };

struct SoftTokenFormVerdict {
    SoftTokenField field = SoftTokenField::kNone;  // kNone: the form is accepted
    std::wstring caption;
    std::wstring message;
    bool selectText = false;  // the field's text is selected with the focus
};

// The PINs are only compared and measured, never kept.
SoftTokenFormVerdict CheckSoftTokenForm(std::wstring_view userName, std::string_view newPin,
                                        std::string_view verifyPin);

}  // namespace Varnock
