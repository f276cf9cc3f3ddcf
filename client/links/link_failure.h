// Which failures of a link's flow the user still has to be told about, and
// what the flow was doing, for the error reporter's "Failed to ...". Pure, so
// that a table tests it.
#pragma once

#include <optional>
#include <string>

#include "vault/vault_link.h"

namespace Varnock {

// None when nothing is to be told: success, a failure already shown
// (0x8010006E), or a screen link's malformed request (87, 123, 2), which the
// page that sent it answers. Otherwise the operation, completing "Failed to ".
std::optional<std::string> UntoldLinkFailure(const VaultLink& link, int code);

}  // namespace Varnock
