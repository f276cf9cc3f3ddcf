// The sign-in step of the link dispatcher. The secure sign-in dialog by
// default; tests put a step of their own in its place.
#pragma once

#include <functional>
#include <string>

#include "account/token_client.h"

namespace Varnock {

using SignInStep = std::function<int(TokenClient& client, const VaultLink& link, const std::string& itemId,
                                     const std::string& sessionCode)>;

// Replaces the step and returns the previous one; an empty step restores the
// secure sign-in dialog.
SignInStep SetSignInStep(SignInStep step);

// Runs the current step.
int RunSignInStep(TokenClient& client, const VaultLink& link, const std::string& itemId,
                  const std::string& sessionCode);

}  // namespace Varnock
