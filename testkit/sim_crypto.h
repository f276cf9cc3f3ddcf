// The token simulator's own ciphers, on OpenSSL rather than the product's
// wrappers, so that a fault shared by both sides cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Testkit {

// AES-256-CBC over whole blocks, no padding. Empty on a wrong length.
std::vector<uint8_t> SimAesCbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16],
                               const std::vector<uint8_t>& data);
// AES-256 with a little-endian counter: block i of the key stream is the
// encryption of the counter block plus i, byte 0 least significant.
void SimAesCtr(const uint8_t key[32], const uint8_t counter[16], uint8_t* data, size_t length, size_t offset = 0);
void SimRandom(uint8_t* out, size_t length);

}  // namespace Testkit
