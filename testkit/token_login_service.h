// The vault test server's USB-token logins in the token simulator's key
// model: registration of an association (43), challenge (41), proof (42)
// and the online approval relayed for a token (5A). The associations live
// here, so several test servers can share them (a reconnect to another
// server finds the token known).
//
// Behaviour chosen where the protocol leaves the server open:
// - A challenge for an identifier without an association answers 2; a
//   registration (43) files the association of the identifier its blob names.
// - Logins are kept per connection. The first identifier a connection logs in
//   as is its token: that proof, and a later one for the same token (a login
//   with a session code), switch the connection to the login's session keys.
//   A proof for another identifier is the token's login as a member of one of
//   its groups: it adds the identity, and the connection keeps the token's
//   keys, as the client does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "testkit/sim_login_server.h"
#include "testkit/vault_test_server.h"
#include "token/token_id.h"

namespace Testkit {

class TokenLoginService {
public:
    TokenLoginService() = default;
    // Installs the handlers of 41, 42, 43 and 5A on the server.
    explicit TokenLoginService(VaultTestServer& server) { Serve(server); }
    void Serve(VaultTestServer& server);

    // Whether an association for the identifier is registered.
    bool Knows(const Varnock::TokenId& id);
    // An association known before the test, with the key filed for it.
    void Associate(const Varnock::TokenId& id, const std::vector<uint8_t>& key);
    // Whether the connection has logged in as the identifier.
    bool LoggedIn(uint64_t connection, const Varnock::TokenId& id);
    // Whether the connection's token is a Master or GrandMaster.
    bool LoggedInAsMaster(uint64_t connection);
    // The token the connection logged in as, if any.
    std::optional<Varnock::TokenId> TokenOf(uint64_t connection);
    // When set, online approvals are answered wrongly.
    void RefuseApprovals(bool refuse);
    // Called after each token's own login (not a group's) with its connection.
    using LoginObserver = std::function<void(uint64_t connection, const Varnock::TokenId& token)>;
    void OnLogin(LoginObserver observer);

private:
    using Reply = VaultTestServer::Reply;
    using Request = VaultTestServer::Request;

    Reply Challenge(const Request& request);
    Reply Proof(const Request& request);
    Reply Register(const Request& request);
    Reply Approve(const Request& request);

    // One connection's logins.
    struct Connection {
        SimLoginServer login;
        std::optional<Varnock::TokenId> challenged;  // until its proof
        std::optional<Varnock::TokenId> token;       // the identity whose keys the connection uses
        std::set<Varnock::TokenId> identities;
    };

    std::mutex mutex_;
    std::map<Varnock::TokenId, std::vector<uint8_t>> associations_;  // identifier -> its key
    std::map<uint64_t, Connection> connections_;
    bool refuse_approvals_ = false;
    LoginObserver observer_;
};

}  // namespace Testkit
