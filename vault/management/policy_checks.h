// The Master side's checks of a fetched management request (expiry, the kind
// of the requesting token, the pass phrase) and the texts that tell the token
// holder how the policy fared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vault/management/management_policy.h"

namespace Varnock {

struct PolicyCheck {
    int result = 0;       // 0: the request may be applied
    bool report = false;  // tell the token holder `text` with `status_byte`
    std::string text;
    uint8_t status_byte = 0;
    bool report_decides = false;  // a failed report's status replaces `result`
};

// `digest` is the requester's pass-phrase digest (element 22); `now` the
// current UTC time in seconds.
PolicyCheck CheckFetchedPolicy(const ManagementPolicy& policy, const TokenId& target,
                               const std::vector<uint8_t>& digest, const TokenId& master_stored_id,
                               uint64_t now);

// The text reported when applying the policy failed with token result H.
std::string ApplyFailureText(const std::string& name, const TokenId& target, int token_result);
std::string AppliedText(const std::string& name);

}  // namespace Varnock
