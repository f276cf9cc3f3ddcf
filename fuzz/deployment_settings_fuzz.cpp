// Fuzz target for the deployment settings file: a key file that an
// administrator writes, read by the settings loader and then by every reader
// of typed values (hex bytes of a fixed size, whole numbers, texts), the
// vault's key and policy values, and the server's public key as the key
// agreement imports it (when the first byte is EC: that costs
// a key pair per run).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings.h"
#include "token/features/crypto.h"
#include "token/token_settings.h"
#include "vault/vault_key_settings.h"
#include "vault/vault_settings.h"

// Malformed values are reported to the system log too; a fuzzing run would
// flood it.
extern "C" void syslog(int, const char*, ...) {}

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Key {
    const char* group;
    const char* name;
    size_t size;  // 0: any number of bytes
};

constexpr Key kByteKeys[] = {
    {"token", "maker_id_at7", 4},        {"token", "maker_id_at11", 2},
    {"token", "maker_id_at13", 1},       {"token", "maker_id_at19", 16},
    {"token", "atr_model_varnock", 14},  {"token", "channel_setup_key", 32},
    {"token", "channel_wrap_block", 16}, {"token", "factory_pin", 8},
    {"token", "no_answer_value", 0},     {"vault", "soft_token_server_key", 0},
};

void ReadAll() {
    const Platform::DeploymentSettings& settings = Platform::DeploymentSettings::Get();
    for (const Key& key : kByteKeys) {
        if (!settings.Has(key.group, key.name)) continue;
        Platform::SecureBytes bytes;
        const int rc = key.size == 0 ? settings.GetBytes(key.group, key.name, bytes)
                                     : settings.GetBytes(key.group, key.name, key.size, bytes);
        if (rc == Platform::kSettingOk && key.size != 0) Check(bytes.size() == key.size);
        std::string text;
        Check(settings.GetString(key.group, key.name, text) == Platform::kSettingOk);
        long long number = 0;
        (void)settings.GetInt(key.group, key.name, number);
    }
    const Key token_keys[] = {{"token", Varnock::kSettingOfflineCounterKey, 32},
                              {"token", Varnock::kSettingOfflineReference, 32},
                              {"token", Varnock::kSettingServerTokenPin, 8},
                              {"token", Varnock::kSettingManagementKey, 24},
                              {"token", Varnock::kSettingCapabilityFixed, 16}};
    for (const Key& key : token_keys) {
        Platform::SecureBytes bytes;
        if (settings.Has(key.group, key.name) && Varnock::LoadTokenSetting(key.name, key.size, bytes) == 0)
            Check(bytes.size() == key.size);
    }
    Platform::SecureBytes channel;
    if (Varnock::ReadChannelKey(channel) == 0) Check(channel.size() == 32);
    Varnock::VaultKeySettings keys;
    if (Varnock::ReadVaultKeySettings(keys) == 0)
        Check(keys.name_counter.size() == 16 && keys.key_check_counter.size() == 16 &&
              keys.keyless_key_id != 0);
    Varnock::PolicySealSettings seal;
    if (Varnock::ReadPolicySealSettings(seal) == 0)
        Check(seal.iv.size() == 16 && seal.parameter.size() == 32);
}

void AgreeWithServerKey() {
    Platform::SecureBytes server;
    if (Varnock::ReadServerPublicKey(server) != 0) return;
    uint8_t own[Varnock::kEcdhPublicKeyMaxSize];
    size_t own_length = sizeof(own);
    uint8_t secret[Varnock::kEcdhSecretSize];
    (void)Varnock::EcdhAgree(server.data(), server.size(), own, &own_length, secret);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int fd = ::memfd_create("deployment.conf", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1))
        return 0;
    Platform::DeploymentSettings settings;
    std::string error;
    if (Platform::DeploymentSettings::LoadFile("/proc/self/fd/" + std::to_string(fd), settings, error) != 0) {
        Check(!error.empty() && !settings.Loaded());
        return 0;
    }
    Check(settings.Loaded());
    Platform::DeploymentSettings::Replace(std::move(settings));
    ReadAll();
    if (data[0] == 0xEC) AgreeWithServerKey();
    return 0;
}
