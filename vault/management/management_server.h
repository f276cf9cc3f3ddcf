// A token's own management server: the server named in the token's
// information, "host" or "host:port". Only that server may run queued
// management on the token before the user has given the PIN; a server that
// merely a page named never sees the token's commands.
#pragma once

#include <string>
#include <string_view>

namespace Varnock {

// "host" or "host:port": the part after the first colon read as a decimal
// number (its leading digits, none read as 0); 443 without a colon.
void SplitManagementServer(std::string_view server, std::string& host, int& port);

// True when `host` (ignoring case) and `port` are those of `token_server`,
// the token information's server text. An empty host matches nothing.
bool IsTokenManagementServer(std::string_view token_server, std::string_view host, int port);

}  // namespace Varnock
