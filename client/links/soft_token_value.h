// The value of a soft-token link: 10 hexadecimal digits (the soft token's
// identifier, kind byte F0-FF), "&cnt=" and 8 hexadecimal digits (a 32-bit
// counter, most significant first), then "&rst=1", "&rst=0" or nothing.
// Pure, so that a table tests it.
#pragma once

#include <cstdint>
#include <string>

#include "token/token_id.h"

namespace Varnock {

enum SoftTokenMode : int {
    kSoftTokenStoreDecides = 0,  // no mode: reset when stored, else create
    kSoftTokenResetRequired = 1,
    kSoftTokenCreateRequired = 2
};

struct SoftTokenRequest {
    int result = 0;  // 0, or 87 for a malformed value
    TokenId id;
    uint32_t counter = 0;
    SoftTokenMode mode = kSoftTokenStoreDecides;
};

SoftTokenRequest ParseSoftTokenValue(const std::string& value);

}  // namespace Varnock
