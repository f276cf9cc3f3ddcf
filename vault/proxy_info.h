// Which HTTP proxy a connection goes through.
#pragma once

#include <string>

namespace Varnock {

struct ProxyInfo {
    std::string host;  // empty: connect directly
    int port = 0;
    std::string authorization;  // ready Proxy-Authorization value; empty: none
};

}  // namespace Varnock
