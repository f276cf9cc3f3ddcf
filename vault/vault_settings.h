// The deployment settings of the vault client ([vault] group of
// tolvane/deployment.conf): values that must equal what the servers hold.
#pragma once

#include "platform/secure_memory.h"

namespace Varnock {

// channel_key: the own channel's 32-byte AES-256 key. 0, 2 missing, 87 malformed.
int ReadChannelKey(Platform::SecureBytes& out);
// server_public_key: the servers' P-384 public key for the key agreement, in
// the export form EcdhAgree imports (about 110 bytes).
int ReadServerPublicKey(Platform::SecureBytes& out);

}  // namespace Varnock
