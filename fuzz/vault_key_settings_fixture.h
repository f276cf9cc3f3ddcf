// The test deployment's vault key values, loaded once, for the fuzz targets
// that decrypt vault names.
#pragma once

#include <cstdlib>

#include "testkit/test_deployment.h"
#include "vault/vault_key_settings.h"

inline const Varnock::VaultKeySettings& TestVaultKeySettings() {
    static const Varnock::VaultKeySettings settings = [] {
        Varnock::VaultKeySettings s;
        if (Testkit::UseTestDeployment() != 0 || Varnock::ReadVaultKeySettings(s) != 0) std::abort();
        return s;
    }();
    return settings;
}
