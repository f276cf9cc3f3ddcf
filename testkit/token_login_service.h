// The vault test server's USB-token logins in the token simulator's key
// model: registration of an association (43), challenge (41), proof (42)
// and the online approval relayed for a token (5A). The associations live
// here, so several test servers can share them (a reconnect to another
// server finds the token known).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "testkit/sim_login_server.h"
#include "testkit/vault_test_server.h"
#include "token/token_id.h"

namespace Testkit {

class TokenLoginService {
public:
    // Installs the handlers of 41, 42, 43 and 5A on the server.
    explicit TokenLoginService(VaultTestServer& server) { Serve(server); }
    void Serve(VaultTestServer& server);

    // Whether an association for the identifier is registered.
    bool Knows(const Varnock::TokenId& id);
    // When set, online approvals are answered wrongly.
    void RefuseApprovals(bool refuse);

private:
    using Reply = VaultTestServer::Reply;
    using Request = VaultTestServer::Request;

    Reply Challenge(const Request& request);
    Reply Proof(const Request& request);
    Reply Register(const Request& request);
    Reply Approve(const Request& request);

    std::mutex mutex_;
    std::map<Varnock::TokenId, std::vector<uint8_t>> associations_;  // identifier -> its key
    SimLoginServer login_;
    std::optional<Varnock::TokenId> challenged_;
    bool refuse_approvals_ = false;
};

}  // namespace Testkit
