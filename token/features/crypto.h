// Thin wrappers over LibTomCrypt that fix cipher, key size and mode for each
// use, so callers pass only key, data and lengths. They keep no state: every
// call sets up and tears down its own mode context and wipes it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Varnock {

constexpr size_t kAesKeySize = 32;  // always AES-256
constexpr size_t kAesBlockSize = 16;
constexpr size_t kTripleDesKeySize = 24;  // three DES keys, encrypt-decrypt-encrypt
constexpr size_t kTripleDesBlockSize = 8;
constexpr size_t kSha256Size = 32;
constexpr size_t kEcdhSecretSize = 48;  // x coordinate of a P-384 point
// A P-384 public key in the library's export form is about 110 bytes: its
// coordinates are DER integers, one byte shorter for each leading zero byte.
constexpr size_t kEcdhPublicKeyMinSize = 100;
constexpr size_t kEcdhPublicKeyMaxSize = 128;

// Registers AES (cipher 0), triple DES (cipher 1), the Fortuna generator and
// LibTomMath as big-number provider, once per process; later calls only report.
// True when the table holds the ciphers at those numbers. The wrappers below
// call it themselves, so no caller can reach an unregistered cipher.
bool RegisterCryptoLibrary();

// SHA-256 of length bytes. 0, else the library's error code.
int Sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256Size]);

// AES-256-CBC decryption of whole blocks; no padding is removed. output may be
// input. 0 or -1.
int AesCbcDecrypt(const uint8_t key[kAesKeySize], const uint8_t iv[kAesBlockSize], const uint8_t* input,
                  uint8_t* output, size_t length);

// AES-256 counter mode with a little-endian counter: the first key-stream block
// is the encryption of the counter block itself, then the whole block counts up
// from byte 0. Every call starts at the given block; a caller that splits data
// must advance it. Any length; output may be input. 0 or -1.
int AesCtrCrypt(bool encrypt, const uint8_t key[kAesKeySize], const uint8_t counter[kAesBlockSize],
                const uint8_t* input, uint8_t* output, size_t length);

// AES-256-ECB over whole blocks (encrypt set: encrypt, clear: decrypt). 0 or -1.
int AesEcbCrypt(bool encrypt, const uint8_t key[kAesKeySize], const uint8_t* input, uint8_t* output,
                size_t length);

// One triple-DES (EDE) block in ECB mode. 0 or -1.
int TripleDesEncryptBlock(const uint8_t key[kTripleDesKeySize], const uint8_t input[kTripleDesBlockSize],
                          uint8_t output[kTripleDesBlockSize]);

// Key agreement on P-384 with a fresh key pair each call. peerPublic is in the
// library's public-key export form (and must be a 48-byte-curve key). The own
// public key is exported into ownPublic (*ownLength: room in, written out); the
// 48-byte secret is the shared point's x coordinate, big-endian, zero-padded.
// 0 or -1; on failure nothing of a secret is left in the outputs.
int EcdhAgree(const uint8_t* peerPublic, size_t peerLength, uint8_t* ownPublic, size_t* ownLength,
              uint8_t secret[kEcdhSecretSize]);

}  // namespace Varnock
