// The server's side of a token login and of vault key records, in the token
// simulator's key model (testkit/token_sim.h): blobs are an identifier and
// AES-256-CBC under the deployment's channel set-up key and vector of 16
// random bytes and the key. Built on OpenSSL, apart from the product's code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "token/token_id.h"

namespace Testkit {

class SimLoginServer {
public:
    static constexpr size_t kBlock = 164;
    using Block = std::array<uint8_t, kBlock>;

    // 61 { 01 a new login key wrapped for `keyId`, 02, 03 }, zero-padded.
    Block Challenge(const Varnock::TokenId& keyId);
    // Checks the token's answer: its wrapped value must be the one the
    // challenge asks for. On success `proof` is 63 { 07 proof }, zero-padded,
    // and the two session keys are known.
    bool Answer(const uint8_t answer[kBlock], Block& proof);

    const std::vector<uint8_t>& FirstSessionKey() const { return first_; }
    const std::vector<uint8_t>& SecondSessionKey() const { return second_; }
    // The login key of the last challenge: the token keeps it as the
    // challenged identifier's key once it answers.
    const std::vector<uint8_t>& LoginKey() const { return loginKey_; }

    // A blob for the identifier carrying the key, and its key back.
    static std::vector<uint8_t> MakeBlob(const Varnock::TokenId& id, const std::vector<uint8_t>& key);
    static bool OpenBlob(const uint8_t* blob, std::vector<uint8_t>& key);
    // AES-256-ECB encryption of whole blocks.
    static std::vector<uint8_t> Ecb(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data);

private:
    std::vector<uint8_t> loginKey_, value03_, first_, second_;
};

}  // namespace Testkit
