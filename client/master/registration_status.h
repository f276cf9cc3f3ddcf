// The status line the Master dialogs show for the token they work on.
#pragma once

#include <string>

#include "token/token_info.h"

namespace Varnock {

// From a record read with at least the registration flag: "None" when no
// token is read, "Not registered" for a GrandMaster (it cannot be), "Not yet
// registered", or "Currently registered (" + the registration's name + ")".
std::wstring RegistrationStatusText(const TokenInfo& info);

}  // namespace Varnock
