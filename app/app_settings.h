// The deployment values of the application shell, from [app] of the
// deployment settings. Each getter reads the process-wide settings when it is
// called, so a missing value is reported (once, naming the key) where it is
// needed, and the getter gives the empty text.
#pragma once

#include <string>

namespace App {

// The sign-in server: "host" or "host:port" (443 when no port is given).
std::string SignInHost();
// The update server: "host" or "host:port" (443 when no port is given).
std::string UpdateHost();
// The domain under which the service's pages live.
std::string ServiceDomain();
// The management server that a token sign-in's session link names.
std::string ManagementHost();
// The 12-digit identifier of this client, sent with the sign-in requests.
std::string ApplicationId();
// The account form client's request key as the main window sets it.
std::string AccountRequestKey();
// The PEM file of extra trusted roots ([tls] trusted_roots), or "".
std::string TrustedRootsFile();

}  // namespace App
