/*
 * Maps each getter to one group and key of the deployment settings through Read, which keeps no
 * copy between calls.
 */
#include "app/app_settings.h"

#include "platform/settings.h"

namespace App {

namespace {

std::string Read(const char* group, const char* key) {
    std::string value;
    // Every result but success becomes the empty text, so callers cannot tell a missing value from
    // one stored empty.
    if (Platform::DeploymentSettings::Get().GetString(group, key, value) != Platform::kSettingOk) return {};
    return value;
}

}  // namespace

std::string SignInHost() {
    return Read("app", "signin_host");
}
std::string UpdateHost() {
    return Read("app", "update_host");
}
std::string ServiceDomain() {
    return Read("app", "service_domain");
}
std::string ManagementHost() {
    return Read("app", "management_host");
}
std::string ApplicationId() {
    return Read("app", "application_id");
}
std::string AccountRequestKey() {
    // The stored key is named hash_marker, unlike the getter; renaming either alone must keep this
    // pairing.
    return Read("app", "hash_marker");
}

std::string TrustedRootsFile() {
    // Optional: no report when a deployment has none.
    const Platform::DeploymentSettings& settings = Platform::DeploymentSettings::Get();
    if (!settings.Has("tls", "trusted_roots")) return {};
    return Read("tls", "trusted_roots");
}

}  // namespace App
