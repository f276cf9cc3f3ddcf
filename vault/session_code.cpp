/*
 * Checks the shape of a session code and lays it out as the fixed 16-byte block that a login
 * encrypts.
 */
#include "vault/session_code.h"

#include <algorithm>

#include "token/token_id.h"

namespace Varnock {

bool IsSessionCode(std::string_view code) {
    if (code.size() != kSessionCodeLength || code.substr(0, 2) != "02") return false;
    return std::all_of(code.begin() + 2, code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool MakeSessionCodeBlock(std::string_view code, uint8_t block[kSessionBlockSize]) {
    std::fill(block, block + kSessionBlockSize, 0);
    if (code.empty()) return true;
    if (!IsSessionCode(code)) return false;
    const TokenId id = ParseTokenId(code.substr(2));
    block[0] = 0x02;
    // The five identifier bytes land in block[1] to block[5]; the rest keeps the zeros of the
    // fill.
    std::copy(id.bytes.begin(), id.bytes.end(), block + 1);
    return true;
}

}  // namespace Varnock
