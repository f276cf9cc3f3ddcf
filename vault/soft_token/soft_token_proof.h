// One login exchange (41, 42) with one stored state of a soft token, as the
// login, the reset and the PIN change run it: what the proof leaves is
// written as pending images before the proof goes out, and what the exchange
// ended in tells the caller whether the server may now hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/secure_memory.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {

struct SoftTokenProof {
    SoftTokenProof() = default;
    ~SoftTokenProof() { Platform::Wipe(keys, sizeof(keys)); }
    SoftTokenProof(const SoftTokenProof&) = delete;
    SoftTokenProof& operator=(const SoftTokenProof&) = delete;

    // False: the proof went out and no answer said whether the server took
    // it; the pending images stay for the next login to settle.
    bool settled = true;
    // The server answered with a refusal: another stored state may be the one it holds.
    bool refused = false;
    // The server said that it does not know the soft token.
    bool unknown = false;
    uint8_t keys[2 * kSoftTokenSecretSize] = {};  // the next secret N, then the key A'
};

// Writes the pending images of what a successful proof leaves (`next`); the
// first name is the one that becomes the soft token's file.
using SoftTokenPrepare = std::function<int(const SoftTokenAssociation& next, std::vector<std::string>& pending)>;

}  // namespace Varnock
