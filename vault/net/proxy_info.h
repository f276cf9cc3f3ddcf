// Which HTTP proxy a connection goes through.
#pragma once

#include <string>

#include "platform/secure_memory.h"

namespace Varnock {

struct ProxyInfo {
    std::string host;  // empty: connect directly
    int port = 0;
    std::string authorization;  // ready Proxy-Authorization value; empty: none

    // The authorization carries the proxy's user and password: every copy is wiped.
    ~ProxyInfo() { Platform::WipeSecret(authorization); }
};

}  // namespace Varnock
