/*
 * Runs AES-256 through OpenSSL's EVP interface for the test side. CBC and the counter mode share
 * one helper that makes a fresh cipher context for each call. The counter mode is built from
 * single-block ECB encryptions because its counter is little-endian, while OpenSSL's CTR mode
 * counts big-endian.
 */
#include "testkit/sim_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace Testkit {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool Run(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
         uint8_t* out, size_t length) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0, tail = 0;
    // With padding off the output is as long as the input, and a length that is no multiple of 16
    // fails in the final step.
    return ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(length)) == 1 &&
           EVP_CipherFinal_ex(ctx.get(), out + written, &tail) == 1;
}

}  // namespace

std::vector<uint8_t> SimAesCbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16],
                               const std::vector<uint8_t>& data) {
    if (data.empty() || data.size() % 16 != 0) return {};
    std::vector<uint8_t> out(data.size());
    if (!Run(EVP_aes_256_cbc(), encrypt, key, iv, data.data(), out.data(), data.size())) return {};
    return out;
}

void SimAesCtr(const uint8_t key[32], const uint8_t counter[16], uint8_t* data, size_t length, size_t offset) {
    uint8_t block[16];
    std::memcpy(block, counter, 16);
    // Step the counter to the block that holds `offset`.
    for (size_t skip = offset / 16; skip > 0; --skip)
        for (int i = 0; i < 16 && ++block[i] == 0; ++i) {
        }
    // For offset 20 the loop above has stepped the counter once and the first byte uses stream[4];
    // later blocks start at 0.
    size_t at = offset % 16;
    uint8_t stream[16];
    for (size_t done = 0; done < length;) {
        Run(EVP_aes_256_ecb(), true, key, nullptr, block, stream, 16);
        for (; at < 16 && done < length; ++at, ++done) data[done] ^= stream[at];
        at = 0;
        // The carry moves on only while a byte wraps to 0: ff 00 becomes 00 01.
        for (int i = 0; i < 16 && ++block[i] == 0; ++i) {
        }
    }
}

void SimRandom(uint8_t* out, size_t length) {
    RAND_bytes(out, static_cast<int>(length));
}

}  // namespace Testkit
