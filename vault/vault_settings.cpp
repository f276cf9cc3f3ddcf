/*
 * Reads the vault's two keys from deployment settings, handing any read error back unchanged.
 */
#include "vault/vault_settings.h"

#include "platform/settings.h"
#include "token/features/crypto.h"

namespace Varnock {

int ReadChannelKey(Platform::SecureBytes& out) {
    return Platform::DeploymentSettings::Get().GetBytes("vault", "channel_key", kAesKeySize, out);
}

int ReadServerPublicKey(Platform::SecureBytes& out) {
    int rc = Platform::DeploymentSettings::Get().GetBytes("vault", "server_public_key", out);
    // No exact size is passed above, so the range is checked here; a rejected key stays in out, so
    // rely on the return code.
    if (rc == 0 && (out.size() < kEcdhPublicKeyMinSize || out.size() > kEcdhPublicKeyMaxSize))
        return Platform::kSettingMalformed;
    return rc;
}

}  // namespace Varnock
