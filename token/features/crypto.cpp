/*
 * Runs SHA-256, AES-256 in CBC, CTR and ECB mode and single triple-DES blocks through LibTomCrypt.
 * Each cipher wrapper first makes sure that registration succeeded and checks its arguments, then
 * starts a mode context, processes the data and closes the context, which is wiped on return. The
 * registration result is shared by the whole process. Sha256 calls the hash directly and does not
 * depend on it.
 */
#include "token/features/crypto.h"

#include <tomcrypt.h>

#include <mutex>

#include "platform/secure_memory.h"

namespace Varnock {
namespace {

// These are slots in the library's cipher table, not identifiers of its own; Register checks that
// the ciphers landed there.
constexpr int kAesCipher = 0;
constexpr int kTripleDesCipher = 1;

bool registered = false;

void Register() {
    ltc_mp = ltm_desc;
    // A cipher takes the first free slot, so AES has to be registered before triple DES. If other
    // code filled slot 0 with another cipher, the check below fails and the wrappers refuse to
    // work.
    const int aes = register_cipher(&aes_desc);
    const int des3 = register_cipher(&des3_desc);
    const int fortuna = register_prng(&fortuna_desc);
    registered = aes == kAesCipher && des3 == kTripleDesCipher && fortuna >= 0;
}

}  // namespace

bool RegisterCryptoLibrary() {
    static std::once_flag once;
    // Threads that arrive during the first call wait for it, so the flag is complete when read. A
    // failed registration is kept, not retried.
    std::call_once(once, Register);
    return registered;
}

int Sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256Size]) {
    if ((data == nullptr && length != 0) || digest == nullptr) return CRYPT_INVALID_ARG;
    hash_state state;
    Platform::WipeOnExit<hash_state> wipe(state);
    int err = sha256_init(&state);
    // Empty input goes straight from init to done, which yields the digest of the empty message
    // without handing the library a null pointer.
    if (err == CRYPT_OK && length != 0)
        err = sha256_process(&state, data, static_cast<unsigned long>(length));
    if (err == CRYPT_OK) err = sha256_done(&state, digest);
    return err;
}

int AesCbcDecrypt(const uint8_t key[kAesKeySize], const uint8_t iv[kAesBlockSize], const uint8_t* input,
                  uint8_t* output, size_t length) {
    // The length has to be a multiple of 16: 32 passes, 20 gives -1. Key and IV are required even
    // for length 0, which then succeeds with null buffers.
    if (!RegisterCryptoLibrary() || key == nullptr || iv == nullptr || length % kAesBlockSize != 0) return -1;
    if (length == 0) return 0;
    if (input == nullptr || output == nullptr) return -1;
    symmetric_CBC cbc;
    Platform::WipeOnExit<symmetric_CBC> wipe(cbc);
    // Zero rounds selects the library's default for the key size.
    if (cbc_start(kAesCipher, iv, key, kAesKeySize, 0, &cbc) != CRYPT_OK) return -1;
    const int err = cbc_decrypt(input, output, length, &cbc);
    cbc_done(&cbc);
    return err == CRYPT_OK ? 0 : -1;
}

int AesCtrCrypt(bool encrypt, const uint8_t key[kAesKeySize], const uint8_t counter[kAesBlockSize],
                const uint8_t* input, uint8_t* output, size_t length) {
    if (!RegisterCryptoLibrary() || key == nullptr || counter == nullptr) return -1;
    if (length == 0) return 0;
    if (input == nullptr || output == nullptr) return -1;
    symmetric_CTR ctr;
    Platform::WipeOnExit<symmetric_CTR> wipe(ctr);
    // Little-endian counting carries upwards from byte 0: a block starting FF 00 is followed by 00
    // 01.
    if (ctr_start(kAesCipher, counter, key, kAesKeySize, 0, CTR_COUNTER_LITTLE_ENDIAN, &ctr) != CRYPT_OK)
        return -1;
    // Both directions XOR the same key stream; the flag only picks the library call.
    const int err =
        encrypt ? ctr_encrypt(input, output, length, &ctr) : ctr_decrypt(input, output, length, &ctr);
    ctr_done(&ctr);
    return err == CRYPT_OK ? 0 : -1;
}

int AesEcbCrypt(bool encrypt, const uint8_t key[kAesKeySize], const uint8_t* input, uint8_t* output,
                size_t length) {
    if (!RegisterCryptoLibrary() || key == nullptr || length % kAesBlockSize != 0) return -1;
    if (length == 0) return 0;
    if (input == nullptr || output == nullptr) return -1;
    symmetric_ECB ecb;
    Platform::WipeOnExit<symmetric_ECB> wipe(ecb);
    if (ecb_start(kAesCipher, key, kAesKeySize, 0, &ecb) != CRYPT_OK) return -1;
    const int err =
        encrypt ? ecb_encrypt(input, output, length, &ecb) : ecb_decrypt(input, output, length, &ecb);
    ecb_done(&ecb);
    return err == CRYPT_OK ? 0 : -1;
}

int TripleDesEncryptBlock(const uint8_t key[kTripleDesKeySize], const uint8_t input[kTripleDesBlockSize],
                          uint8_t output[kTripleDesBlockSize]) {
    // The size is fixed at one block, so there is no empty case and every pointer is required.
    if (!RegisterCryptoLibrary() || key == nullptr || input == nullptr || output == nullptr) return -1;
    symmetric_ECB ecb;
    Platform::WipeOnExit<symmetric_ECB> wipe(ecb);
    if (ecb_start(kTripleDesCipher, key, kTripleDesKeySize, 0, &ecb) != CRYPT_OK) return -1;
    const int err = ecb_encrypt(input, output, kTripleDesBlockSize, &ecb);
    ecb_done(&ecb);
    return err == CRYPT_OK ? 0 : -1;
}

}  // namespace Varnock
