// In-memory protection of the credentials a token handle keeps between
// sessions (the PIN and the security answers): encrypted under a key made at
// random once per process, each item with its own counter block, in locked
// memory that is wiped when freed.
#pragma once

#include <string>

#include "platform/secure_memory.h"

namespace Varnock {

inline constexpr int kCredentialRecover = 0;
inline constexpr int kCredentialProtect = 1;

// Protect (1): `bytes` becomes the encrypted form of `text` (empty for an
// empty text); the text is then overwritten and emptied. Recover (0): `text`
// becomes the plain form of `bytes` (empty for empty bytes). False when the
// random source or the cipher failed; the output is then empty.
bool ProtectCredential(int direction, std::string& text, Platform::SecureBytes& bytes);

}  // namespace Varnock
