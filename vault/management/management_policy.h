// A management policy as stored on the server: a Master operation prepared in
// advance, with its name, pass phrase and limits, encoded as one BER-TLV
// object (tag 40) and sealed by the Master token that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/master/operation_request.h"
#include "token/token_id.h"
#include "vault/items/item_ids.h"
#include "vault/session/vault_token.h"

namespace Varnock {

struct ManagementPolicy {
    uint8_t valid = 0;  // set by a successful decode; the state of a remote-management cycle
    ItemId policy_id{};
    std::string name;
    std::string pass_phrase;    // empty: none
    uint64_t usable_until = 0;  // seconds since 1970 UTC; 0: no limit
    int32_t max_uses = 0;       // 0: no limit
    TokenId target{{0, 0, 0, 0, 0}};
    TokenOperationRequest request;
};

inline constexpr uint8_t kPolicyObjectTag = 0x40;
// Record head, enciphered digest and at least one byte of encoding.
inline constexpr size_t kSealedHeadSize = 89;
inline constexpr size_t kSealedDataOffset = kSealedHeadSize + 32;
inline constexpr size_t kMinSealedPolicy = kSealedDataOffset + 1;

// The tag 40 object of a policy (settings, PIV slot operations and flash
// fields of the request are not part of it).
std::vector<uint8_t> EncodePolicy(const ManagementPolicy& policy);
// Reads a plain encoding into the policy; the token (or none) supplies group
// names when the first group arrives without one. 0 (valid set) or 87.
int DecodePolicy(const uint8_t* data, size_t length, VaultToken* token, ManagementPolicy& policy);

// Encodes the policy and seals it with the token. 0, or 31 when the token
// cannot create the record or cipher the data. The output is replaced.
int EncodePolicyData(VaultToken& token, const ManagementPolicy& policy, std::vector<uint8_t>& out);
// Checks and decodes a sealed policy, or with `sealed_only` clear also a
// plain encoding. 0, 87 for data that is short, damaged or malformed, 2250
// when the token is gone, 31 for another failure of the token cipher.
int DecodePolicyData(VaultToken& token, const std::vector<uint8_t>& data, ManagementPolicy& policy,
                     bool sealed_only);

}  // namespace Varnock
