// Soft-token and USB-token logins on one vault test server, as a real server
// has them. Both services answer commands 41 to 43, so each request goes to
// the one whose form it has: a soft-token challenge (41) carries the token's
// counter (05), a soft-token registration (43) names its token (0A), and a
// proof (42) goes to the service that gave its connection the challenge.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "testkit/login_service.h"
#include "testkit/token_login_service.h"
#include "testkit/vault_test_server.h"

namespace Testkit {

class LoginRouter {
public:
    // Installs both services on `server`, with 41 to 43 routed.
    explicit LoginRouter(VaultTestServer& server);
    LoginRouter(const LoginRouter&) = delete;
    LoginRouter& operator=(const LoginRouter&) = delete;

    LoginService& Soft() { return soft_; }
    TokenLoginService& Usb() { return usb_; }

private:
    using Handler = VaultTestServer::Handler;
    using Reply = VaultTestServer::Reply;
    using Request = VaultTestServer::Request;

    Reply Route(const Request& request);

    LoginService soft_;
    TokenLoginService usb_;
    std::map<uint8_t, Handler> softHandlers_;
    std::map<uint8_t, Handler> usbHandlers_;
    std::mutex mutex_;
    std::map<uint64_t, bool> softChallenged_;  // per connection: whose challenge came last
};

}  // namespace Testkit
