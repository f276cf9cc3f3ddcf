// The texts of the error reporter and the feature check: pure functions, so
// that tables of cases test them without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vault/status.h"

namespace Varnock {

// The system's own text for a code this program produces (file not found,
// access denied, ...), line break included as the system writes it; none
// for other codes.
std::optional<std::wstring> SystemErrorText(int code);

// The reason after "Failed to <operation>. ": the program's own text for the
// codes it names, else the system's text, else "Failed with error code %d.".
std::wstring ErrorReasonText(int code);

// The whole message of the error reporter.
std::wstring ErrorMessageText(const std::string& operationUtf8, int code);

// The feature check's message for the first disabled bit, tested in the
// order 1, 2, 0x10, 8, 4 (UTF-8). `disabled` is not 0.
std::string FeatureDisabledText(const std::string& model, uint32_t disabled);

}  // namespace Varnock
