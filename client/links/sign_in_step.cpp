/*
 * Keeps one replaceable sign-in step for the whole process and falls back to the client's web
 * sign-in dialog while none is set.
 */
#include "client/links/sign_in_step.h"

#include <utility>

namespace Varnock {
namespace {

SignInStep& CurrentStep() {
    static SignInStep step;
    return step;
}

}  // namespace

SignInStep SetSignInStep(SignInStep step) {
    // The previous step is handed back, so a caller can restore it.
    return std::exchange(CurrentStep(), std::move(step));
}

int RunSignInStep(TokenClient& client, const VaultLink& link, const std::string& itemId,
                  const std::string& sessionCode) {
    if (CurrentStep()) return CurrentStep()(client, link, itemId, sessionCode);
    return client.RunWebAuthDialog(link, itemId, sessionCode);
}

}  // namespace Varnock
