// The vault test server's logins and registrations: soft tokens (41 with a
// counter, 42, 43 with an id) kept in memory, and the key agreement's key
// share passed to the server's built-in answer. Tests reach into the
// accounts to make the server forget a token or to look at what it holds.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/soft_token_authority.h"
#include "testkit/vault_test_server.h"
#include "token/token_id.h"

namespace Testkit {

class LoginService {
public:
    // Installs the handlers of 41, 42 and 43 on the server.
    explicit LoginService(VaultTestServer& server);

    // A soft token the server knows, by its identifier text; empty when unknown.
    std::optional<SoftTokenAccount> SoftToken(const Varnock::TokenId& id);
    void ForgetSoftToken(const Varnock::TokenId& id);
    // The decrypted session-code block of the last soft-token login (empty without one).
    std::vector<uint8_t> LastSessionBlock();
    // When set, the next proof (42) is refused with this status.
    void RefuseNextProof(uint32_t status);
    // The next soft-token proof is accepted (the token moves to its next
    // secret) and its reply lost: the connection closes instead.
    void DropNextProofReply();

private:
    using Reply = VaultTestServer::Reply;
    using Request = VaultTestServer::Request;

    Reply Challenge(const Request& request);
    Reply Proof(const Request& request);
    Reply Register(const Request& request);

    std::mutex mutex_;
    std::map<Varnock::TokenId, SoftTokenAccount> soft_tokens_;
    // The challenge in progress, per connection, as a server with many users keeps it.
    struct Challenged {
        Varnock::TokenId id;
        Secret next{};
        Secret challenge{};
        uint32_t counter = 0;  // the token's login count when asked: a later login makes it stale
    };
    std::map<uint64_t, Challenged> challenged_;
    std::vector<uint8_t> last_block_;
    uint32_t refuse_next_proof_ = 0;
    bool drop_next_proof_reply_ = false;
};

}  // namespace Testkit
