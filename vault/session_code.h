// The session code a login may carry: empty, or 12 characters, "02" and ten
// hexadecimal digits taken from a session link. The token (or the soft-token
// record) encrypts a block made from it with the new session key, which ties
// the login to the web session that asked for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace Varnock {

inline constexpr size_t kSessionCodeLength = 12;
inline constexpr size_t kSessionBlockSize = 16;

// True for "02" followed by ten hexadecimal digits (either case).
bool IsSessionCode(std::string_view code);

// False for a code that is neither empty nor a session code.
// The block is 02, the ten digits as a token identifier, then ten zero bytes
// (all zero for an empty code).
bool MakeSessionCodeBlock(std::string_view code, uint8_t block[kSessionBlockSize]);

}  // namespace Varnock
