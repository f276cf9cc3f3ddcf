/*
 * Plays the server's part in the soft token exchange. OpenSoftTokenRequest recovers the shared
 * secret and counter from a registration blob, MakeSoftTokenChallenge draws the next secret and a
 * challenge and keeps them in the account, and ProveSoftTokenLogin checks the answer against them
 * and returns the server's proof and session keys. The secret is replaced at each successful
 * login, so both ends have to move on together. The account's challenged flag ties one answer to
 * one challenge.
 */
#include "testkit/soft_token_authority.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <tomcrypt.h>

#include <memory>

#include "testkit/hex.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"

namespace Testkit {
namespace {

using Varnock::TlvBuffer;
using Varnock::TlvReader;

// Runs AES-256 in ECB mode without padding, so the key is 32 bytes and the output is as long as
// the input. The length must be a multiple of 16: for 20 bytes only 16 would be written, and the
// last comparison would return false.
bool Ecb(bool encrypt, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    int written = 0;
    return ctx &&
           EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(length)) == 1 &&
           written == static_cast<int>(length);
}

bool Digest(const uint8_t* data, size_t length, uint8_t* out) {
    unsigned int size = 0;
    return EVP_Digest(data, length, out, &size, EVP_sha256(), nullptr) == 1 && size == 32;
}

// Takes the reader by value, so a lookup leaves the caller's reader where it was and the next one
// starts from the same place. A value of any length but 32 is refused, and out is then left alone.
bool Value32(TlvReader reader, uint32_t tag, Secret& out) {
    if (!reader.Find(tag) || reader.ValueLength() != out.size()) return false;
    std::copy(reader.Value(), reader.Value() + out.size(), out.begin());
    return true;
}

// Frees the libtomcrypt key only if its import succeeded, so every early return in
// OpenSoftTokenRequest releases just what was really made.
struct LtcKey {
    ecc_key key{};
    bool held = false;
    ~LtcKey() {
        if (held) ecc_free(&key);
    }
};

}  // namespace

bool OpenSoftTokenRequest(const std::vector<uint8_t>& blob, Secret& secret, uint32_t& counter) {
    // The first 16 bytes are the encrypted counter block and the rest is the client's public key,
    // so a blob of 16 bytes or fewer has no key to import.
    if (blob.size() <= 16 || !Varnock::RegisterCryptoLibrary()) return false;
    // The private half of soft_token_server_key in the test deployment; a test key only.
    static const std::vector<uint8_t> private_key = Hex(
        "30819F03020780020130023100BDF89996FB609C3666B6C48D4E10FCA53E9113320156F4875168DC12381144B243C716A3"
        "5E17FF17C15770BAC3A3F5CA023100986933C472CB3FAA62124C30E6C52F129BF0DA27542432755BB5A59C69C71B646104"
        "8A144303A36F7EA884FA71A83A1802307773F57BB9D53C275AF3A2AD41C3112457AC5F20B1404D2F25FF0DD2BF39831457"
        "F3A28D4255544E1FB9F49A75514E42");
    LtcKey own;
    LtcKey peer;
    own.held = ecc_import(private_key.data(), private_key.size(), &own.key) == CRYPT_OK;
    peer.held = ecc_import(blob.data() + 16, blob.size() - 16, &peer.key) == CRYPT_OK;
    uint8_t shared[64];
    unsigned long shared_length = sizeof(shared);
    // A shared secret of 48 bytes is what a 384-bit curve gives; any other length is refused.
    if (!own.held || !peer.held ||
        ecc_shared_secret(&own.key, &peer.key, shared, &shared_length) != CRYPT_OK || shared_length != 48)
        return false;
    // The client reaches the same secret from its own private key and the server's public key, so
    // the secret itself never travels.
    if (!Digest(shared, shared_length, secret.data())) return false;
    uint8_t block[16];
    if (!Ecb(false, secret.data(), blob.data(), block, sizeof(block))) return false;
    // The counter is the first four bytes of the block, lowest byte first: 01 02 00 00 gives
    // 0x0201, or 513. The other twelve bytes are not looked at.
    counter =
        uint32_t{block[0]} | uint32_t{block[1]} << 8 | uint32_t{block[2]} << 16 | uint32_t{block[3]} << 24;
    return true;
}

std::vector<uint8_t> MakeSoftTokenChallenge(SoftTokenAccount& token) {
    // Cleared first and set again only once the message is built, so a failure halfway leaves no
    // challenge that could be answered.
    token.challenged = false;
    if (RAND_bytes(token.next.data(), 32) != 1 || RAND_bytes(token.challenge.data(), 32) != 1) return {};
    Secret encrypted_next;
    if (!Ecb(true, token.secret.data(), token.next.data(), encrypted_next.data(), 32)) return {};
    TlvBuffer message;
    message.AppendBytes(0x02, encrypted_next.data(), 32);
    message.AppendBytes(0x03, token.challenge.data(), 32);
    message.Enclose(0x61);
    token.challenged = true;
    return message.Release();
}

bool ProveSoftTokenLogin(SoftTokenAccount& token, const std::vector<uint8_t>& answer,
                         const std::vector<uint8_t>& encrypted_block, std::vector<uint8_t>& proof,
                         SoftTokenLoginKeys& keys) {
    if (!token.challenged) return false;
    // The challenge is used up before the answer is read, so a wrong or malformed answer needs a
    // new challenge.
    token.challenged = false;
    TlvReader reader(answer, true);
    Secret b, a, answered;
    if (!reader.Find(0x62) || !reader.Enter() || !Value32(reader, 0x04, b) || !Value32(reader, 0x05, a) ||
        !Value32(reader, 0x06, answered))
        return false;
    Secret expected;
    // A match shows that the client decrypted the next secret with the current one, since the
    // challenge must come back encrypted under the next secret.
    if (!Ecb(true, token.next.data(), token.challenge.data(), expected.data(), 32) || expected != answered)
        return false;

    Secret key, proof_value;
    // A decrypted under the current secret is the session key A'. Returning B encrypted under it
    // proves to the client that the server knows that secret too.
    if (!Ecb(false, token.secret.data(), a.data(), key.data(), 32) ||
        !Ecb(true, key.data(), b.data(), proof_value.data(), 32))
        return false;
    keys.block.clear();
    if (!encrypted_block.empty()) {
        if (encrypted_block.size() != 16) return false;
        keys.block.resize(16);
        if (!Ecb(false, key.data(), encrypted_block.data(), keys.block.data(), 16)) return false;
    }
    // The order is part of the protocol: the next secret comes first, then A', and the client must
    // hash the same 64 bytes to get its receive key.
    uint8_t both[64];
    std::copy(token.next.begin(), token.next.end(), both);
    std::copy(key.begin(), key.end(), both + 32);
    if (!Digest(both, sizeof(both), keys.send.data())) return false;
    keys.receive = key;

    TlvBuffer message;
    message.AppendBytes(0x07, proof_value.data(), 32);
    message.Enclose(0x63);
    proof = message.Release();
    // Nothing after this can fail, so a refused login keeps the old secret and counter.
    token.secret = token.next;
    ++token.counter;
    return true;
}

}  // namespace Testkit
