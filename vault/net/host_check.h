// Checks of host names and ports that come from links, redirects, proxy
// settings and server answers, before they reach a CONNECT line or a resolver.
#pragma once

#include <string>

namespace Varnock {

// A DNS name or dotted IPv4 address: letters, digits, '-', '_' and '.', 1-253
// bytes, no empty label. Rejects anything that could end or extend a request
// line (spaces, CR, LF, ':', '@', '/').
bool IsValidHostName(const std::string& host);

// 1 to 65535.
bool IsValidPort(long long port);

// Splits "host" or "host:port" (port defaults to `default_port`). False when
// the host or the port is not valid.
bool SplitHostPort(const std::string& text, int default_port, std::string& host, int& port);

}  // namespace Varnock
