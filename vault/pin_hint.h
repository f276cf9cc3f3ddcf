// The PIN hint that enrolment sends to the account web service: the first 20
// bits of SHA-256 of the PIN text, so the service can tell a user which PIN
// they chose without learning it.
#pragma once

#include <cstdint>
#include <string_view>

namespace Varnock {

// 0 to 1048575. The text is hashed exactly as given.
uint32_t ComputePinHint(std::string_view pin);

}  // namespace Varnock
