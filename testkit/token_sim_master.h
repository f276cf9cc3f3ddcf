// The token simulator's Master behaviour, on the same key model as the rest
// of the simulator (token_sim.h):
//  - A Master derives the key of any identifier X from a base key c as
//    SimDeriveKey(c, X). Its base is its own key until it accepts a
//    registration blob; then the blob's key is the base (a Master working on
//    a token registered to it imports the blob of its own key first; a
//    GrandMaster imports its own, then its Master's).
//  - EC transfers the key the Master holds under X (the fixed keys 07-09
//    every simulated Master starts with, groups); without one, P1 1 transfers
//    the key it derives for X.
//  - A Master accepts a class-1 import of (X, K) when it holds K under X or
//    K derives from an accepted key; never the token key 08 (6983); other
//    blobs are refused with 6982.
//  - A key arriving through the channel records its level (P2 of the inner
//    E6). Commands that come through a channel opened in a Master mode (key
//    05 or 06) may reset references without the PIN.
//  - Key 05 arriving through the channel starts a provisioning: the token
//    drops its owner's description, questions, PIN stamp and phone texts,
//    its PIN and answers go back to the factory values, its PIV keys and
//    objects go.
//  - 24 0C A0 with an identifier removes that key (6A88 when absent).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "token/token_id.h"

namespace Testkit {

struct SimMasterState {
    std::vector<std::vector<uint8_t>> accepted;  // keys of accepted blobs
    std::vector<uint8_t> base;                   // empty: the own key
    std::map<Varnock::TokenId, uint8_t> keyLevels;
    bool channelFromMaster = false;  // the last channel export was in a Master mode
    bool commandFromMaster = false;  // the command being answered came through it
};

// SHA-256 of the key and the identifier's five bytes.
std::vector<uint8_t> SimDeriveKey(const std::vector<uint8_t>& key, const Varnock::TokenId& id);
// The fixed key every simulated Master holds under 00-00-00-00-07 to -09.
std::vector<uint8_t> SimFixedKey(const Varnock::TokenId& id);

}  // namespace Testkit
