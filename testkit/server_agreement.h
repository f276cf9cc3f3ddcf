// The server's side of the key agreement that precedes a token's
// registration on the own channel: ECDH on P-384 with the test server's
// private key (it matches server_public_key of the test deployment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Testkit {

// The test server's private key, in the card library's export form.
const std::vector<uint8_t>& TestServerPrivateKey();

// The 48-byte shared secret (x coordinate, big-endian, zero-padded) of the
// server's private key and the client's public key. False for a key not in
// public P-384 export form.
bool ServerSharedSecret(const uint8_t* client_public, size_t length, uint8_t secret[48]);

}  // namespace Testkit
