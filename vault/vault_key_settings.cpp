/*
 * Copies the deployment's vault key and policy seal values into the caller's structs. The first
 * setting that fails ends the read with its status, and fields stored before it keep their new
 * values, so the output may be used only after a 0.
 */
#include "vault/vault_key_settings.h"

#include "platform/settings.h"

namespace Varnock {
namespace {

constexpr const char* kGroup = "vault";

// Leaves out unchanged on failure. Without the range check the cast would turn 256 into 0.
int ReadByte(const Platform::DeploymentSettings& settings, const char* key, uint8_t& out) {
    long long value = 0;
    int rc = settings.GetInt(kGroup, key, value);
    if (rc != 0) return rc;
    if (value < 0 || value > 0xFF) return Platform::kSettingMalformed;
    out = static_cast<uint8_t>(value);
    return 0;
}

}  // namespace

int ReadVaultKeySettings(VaultKeySettings& out) {
    const Platform::DeploymentSettings& settings = Platform::DeploymentSettings::Get();
    Platform::SecureBytes unwrap;
    int rc = settings.GetBytes(kGroup, "vault_key_unwrap", 48, unwrap);
    if (rc != 0) return rc;
    // The split relies on the 48 bytes requested above: 16 for the IV, the remaining 32 for the
    // key.
    out.unwrap_iv.assign(unwrap.begin(), unwrap.begin() + 16);
    out.unwrap_key.assign(unwrap.begin() + 16, unwrap.end());
    if ((rc = settings.GetBytes(kGroup, "key_check_counter", 16, out.key_check_counter)) != 0) return rc;
    if ((rc = settings.GetBytes(kGroup, "name_counter", 16, out.name_counter)) != 0) return rc;
    if ((rc = ReadByte(settings, "name_counter_offset", out.name_offset)) != 0) return rc;
    if ((rc = ReadByte(settings, "name_marker", out.name_marker)) != 0) return rc;
    long long keyless = 0;
    if ((rc = settings.GetInt(kGroup, "keyless_key_id", keyless)) != 0) return rc;
    // Zero is refused too, so the identifier never equals the 0 a session's vault_key_id starts
    // with.
    if (keyless <= 0 || keyless > 0xFFFFFFFFLL) return Platform::kSettingMalformed;
    out.keyless_key_id = static_cast<uint64_t>(keyless);
    return 0;
}

int ReadPolicySealSettings(PolicySealSettings& out) {
    const Platform::DeploymentSettings& settings = Platform::DeploymentSettings::Get();
    int rc = settings.GetBytes(kGroup, "policy_seal_iv", 16, out.iv);
    if (rc != 0) return rc;
    return settings.GetBytes(kGroup, "policy_seal_parameter", 32, out.parameter);
}

}  // namespace Varnock
