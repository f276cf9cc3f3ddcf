/*
 * Plays the server in a token login and checks the token's answer against keys it derives itself.
 * Challenge draws a fresh login key, wraps it in a blob and keeps the derived values in the
 * object; Answer relies on that state, so it must follow the Challenge it belongs to. Messages are
 * an outer tag and length around elements of a one-byte tag, a one-byte length and the value. The
 * wrapping key and vector are read from the deployment settings on each use.
 */
#include "testkit/sim_login_server.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/settings.h"
#include "testkit/sim_crypto.h"

namespace Testkit {
namespace {

struct SetupKey {
    Platform::SecureBytes key, iv;
    bool ok = false;
};

SetupKey LoadSetupKey() {
    SetupKey s;
    const auto& settings = Platform::DeploymentSettings::Get();
    s.ok = settings.GetBytes("token", "channel_setup_key", 32, s.key) == 0 &&
           settings.GetBytes("token", "channel_setup_iv", 16, s.iv) == 0;
    return s;
}

std::vector<uint8_t> Random(size_t n) {
    std::vector<uint8_t> out(n);
    SimRandom(out.data(), n);
    return out;
}

void Append(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& value) {
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// The value of `tag` among the one-byte-length elements inside `outer`, all
// within the `size` bytes of the message: lengths come from the client.
bool Find(const uint8_t* message, size_t size, uint8_t outer, uint8_t tag, std::vector<uint8_t>& value) {
    if (size < 2 || message[0] != outer) return false;
    // An outer length of 200 in a 164-byte message gives min(202, 164) = 164, so the search stays
    // inside the message.
    const size_t end = std::min<size_t>(2u + message[1], size);
    for (size_t at = 2; at + 2 <= end;) {
        const size_t length = message[at + 1];
        // An element that runs past the end stops the search; where a tag occurs twice, the first
        // one counts.
        if (at + 2 + length > end) return false;
        if (message[at] == tag) {
            value.assign(message + at + 2, message + at + 2 + length);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> SimLoginServer::Ecb(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    std::vector<uint8_t> out(data.size());
    int n = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1) {
        out.clear();
    }
    return out;
}

std::vector<uint8_t> SimLoginServer::MakeBlob(const Varnock::TokenId& id, const std::vector<uint8_t>& key) {
    const SetupKey s = LoadSetupKey();
    // The random block goes first, so under a fixed vector CBC gives a different blob each time,
    // even for the same key.
    std::vector<uint8_t> plain = Random(16);
    plain.insert(plain.end(), key.begin(), key.end());
    std::vector<uint8_t> blob(id.bytes.begin(), id.bytes.end());
    const std::vector<uint8_t> wrapped = SimAesCbc(true, s.key.data(), s.iv.data(), plain);
    blob.insert(blob.end(), wrapped.begin(), wrapped.end());
    return blob;
}

// Expects the 48 encrypted bytes that follow the identifier in a blob, not the identifier itself.
// They open to 16 random bytes, which are dropped, and the 32-byte key.
bool SimLoginServer::OpenBlob(const uint8_t* wrapped, std::vector<uint8_t>& key) {
    const SetupKey s = LoadSetupKey();
    if (!s.ok) return false;
    const std::vector<uint8_t> plain = SimAesCbc(false, s.key.data(), s.iv.data(), {wrapped, wrapped + 48});
    if (plain.size() != 48) return false;
    key.assign(plain.begin() + 16, plain.end());
    return true;
}

SimLoginServer::Block SimLoginServer::Challenge(const Varnock::TokenId& keyId) {
    loginKey_ = Random(32);
    const std::vector<uint8_t> value02 = Random(32);
    value03_ = Random(32);
    first_ = Ecb(loginKey_, value02);
    std::vector<uint8_t> content;
    Append(content, 0x01, MakeBlob(keyId, loginKey_));
    Append(content, 0x02, value02);
    Append(content, 0x03, value03_);
    Block block{};
    block[0] = 0x61;
    block[1] = static_cast<uint8_t>(content.size());
    std::copy(content.begin(), content.end(), block.begin() + 2);
    return block;
}

bool SimLoginServer::Answer(const uint8_t answer[kBlock], Block& proof) {
    std::vector<uint8_t> clientRandom, tokenRandom, wrapped, value;
    // The sizes are tested before OpenBlob, which reads 48 bytes from its pointer. The opened
    // value must equal value 03 encrypted under the first session key, which takes the login key
    // to compute. On failure the proof and the second session key keep their former contents.
    if (!Find(answer, kBlock, 0x62, 0x04, clientRandom) || !Find(answer, kBlock, 0x62, 0x05, tokenRandom) ||
        !Find(answer, kBlock, 0x62, 0x06, wrapped) || clientRandom.size() != 32 || tokenRandom.size() != 32 ||
        wrapped.size() != 48 || !OpenBlob(wrapped.data(), value) || value != Ecb(first_, value03_)) {
        return false;
    }
    // The second session key is the token's random under the login key, and the proof is the
    // client's random under that second key.
    second_ = Ecb(loginKey_, tokenRandom);
    const std::vector<uint8_t> expected = Ecb(second_, clientRandom);
    proof = Block{};
    proof[0] = 0x63;
    // The 34 covers the inner tag and length, 2 bytes, and the 32 bytes of the proof.
    proof[1] = 34;
    proof[2] = 0x07;
    proof[3] = 32;
    std::copy(expected.begin(), expected.end(), proof.begin() + 4);
    return true;
}

}  // namespace Testkit
