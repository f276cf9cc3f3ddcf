/*
 * Finds the test deployment below TOLVANE_TESTKIT_DIR, a path fixed at compile time, and loads it
 * into the process.
 */
#include "testkit/test_deployment.h"

#include <cstdio>

#include "platform/settings.h"

namespace Testkit {

std::string TestConfigDir() { return std::string(TOLVANE_TESTKIT_DIR) + "/config"; }

std::string TestDeploymentFile() { return TestConfigDir() + "/tolvane/deployment.conf"; }

int UseTestDeployment() {
    Platform::DeploymentSettings settings;
    std::string error;
    int rc = Platform::DeploymentSettings::LoadFile(TestDeploymentFile(), settings, error);
    // On failure the settings in force stay as they were.
    if (rc != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return rc;
    }
    Platform::DeploymentSettings::Replace(std::move(settings));
    return 0;
}

}  // namespace Testkit
