// Points the process-wide deployment settings at the test deployment.
#pragma once

#include <string>

namespace Testkit {

// Path of testkit/config/tolvane/deployment.conf in the source tree.
std::string TestDeploymentFile();
// Folder to use as XDG_CONFIG_DIRS so that the program finds the test deployment.
std::string TestConfigDir();
// Loads the test deployment and makes it the process's settings. 0 or an error.
int UseTestDeployment();

}  // namespace Testkit
