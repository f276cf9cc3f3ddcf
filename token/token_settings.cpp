/*
 * Fetches a deployment value of a required size, folding each settings failure into
 * kTokenNotProvisioned, so callers cannot tell the causes apart.
 */
#include "token/token_settings.h"

#include "platform/settings.h"
#include "token/token_result.h"

namespace Varnock {

int LoadTokenSetting(const char* key, size_t size, Platform::SecureBytes& out) {
    const int result = Platform::DeploymentSettings::Get().GetBytes("token", key, size, out);
    return result == Platform::kSettingOk ? kTokenOk : kTokenNotProvisioned;
}

}  // namespace Varnock
