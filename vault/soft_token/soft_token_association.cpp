/*
 * Keeps a soft token's shared secret encrypted under the pass-phrase key and runs the token's side
 * of a login. AnswerChallenge decrypts the secret into the work area, takes the next secret from
 * the challenge and leaves the session key and the expected proof there. CheckServerProof compares
 * the server's proof with that and, on a match, stores the next secret and counts the login.
 * StateAfterProof works only between the two and builds the same end state in a copy. The
 * pass-phrase key has to be set before any of them, and each answer serves one proof check.
 */
#include "vault/soft_token/soft_token_association.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"

namespace Varnock {
namespace {

using Secret = uint8_t[kSoftTokenSecretSize];

// Answer and proof tags.
constexpr uint32_t kChallengeObject = 0x61;
constexpr uint32_t kAnswerObject = 0x62;
constexpr uint32_t kProofObject = 0x63;
// Tags 02 and 03 are read from the challenge, 04 to 06 are written into the answer, and 07 is read
// from the proof.
constexpr uint32_t kEncryptedNextTag = 0x02;
constexpr uint32_t kChallengeTag = 0x03;
constexpr uint32_t kProofNonceTag = 0x04;
constexpr uint32_t kKeyNonceTag = 0x05;
constexpr uint32_t kChallengeAnswerTag = 0x06;
constexpr uint32_t kProofTag = 0x07;

// From the system's random source; false when fewer bytes come back.
bool SystemRandom(uint8_t* out, size_t count) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped; a return of zero counts as failure and cannot make it spin.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = getrandom(out + done, count - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Encrypt(const uint8_t* key, const uint8_t* input, uint8_t* output,
             size_t length = kSoftTokenSecretSize) {
    // ECB takes whole 16-byte blocks: a secret is two, the session-code block one. AnswerChallenge
    // passes the same buffer as input and output.
    return AesEcbCrypt(true, key, input, output, length) == 0;
}

bool Decrypt(const uint8_t* key, const uint8_t* input, uint8_t* output) {
    return AesEcbCrypt(false, key, input, output, kSoftTokenSecretSize) == 0;
}

bool HashPassPhrase(std::string_view pass_phrase, uint8_t key[kSoftTokenSecretSize]) {
    return Sha256(reinterpret_cast<const uint8_t*>(pass_phrase.data()), pass_phrase.size(), key) == 0;
}

// The 32-byte value of the first element with the tag inside the first
// object with the outer tag; false when either is missing or the size differs.
bool FindValue(const std::vector<uint8_t>& message, uint32_t outer, uint32_t tag, const uint8_t*& value) {
    if (message.empty() || message.size() > kSoftTokenMaxMessage) return false;
    TlvReader reader(message, true);
    if (!reader.Find(outer) || !reader.Enter() || !reader.Find(tag)) return false;
    if (reader.ValueLength() != kSoftTokenSecretSize) return false;
    // The pointer leads into the message's own bytes, so it is good only until the message is
    // changed.
    value = reader.Value();
    return true;
}

}  // namespace

SoftTokenAssociation::SoftTokenAssociation() {
    RegisterCryptoLibrary();
}

SoftTokenAssociation::~SoftTokenAssociation() {
    Platform::Wipe(pass_phrase_key_.data(), pass_phrase_key_.size());
    Platform::Wipe(encrypted_secret.data(), encrypted_secret.size());
    Platform::Wipe(&login_counter, sizeof(login_counter));
    WipeWorkArea();
}

void SoftTokenAssociation::WipeWorkArea() {
    Platform::Wipe(&work_, sizeof(work_));
}

bool SoftTokenAssociation::Create(const TokenId& id, uint32_t counter, const std::string& server_host,
                                  const std::string& account_name, std::string_view pass_phrase,
                                  std::vector<uint8_t>& request_blob, int32_t server_port,
                                  const std::string& label_text) {
    // The flags are cleared first, so every early return leaves the record not loaded.
    loaded = secret_confirmed = key_set = 0;
    token_id = id;
    login_counter = counter;
    host = server_host;
    port = server_port;
    account = account_name;
    label = label_text;
    SetPassPhrase(pass_phrase);
    if (!key_set) return false;
    const bool made = MakeSoftTokenSecret(work_.secret, counter, request_blob) &&
                      Encrypt(pass_phrase_key_.data(), work_.secret, encrypted_secret.data());
    // The work area held the plain secret, so it is wiped before the result is looked at, on
    // success and failure alike.
    WipeWorkArea();
    if (!made) return false;
    secret_confirmed = 1;
    loaded = 1;
    return true;
}

void SoftTokenAssociation::SetPassPhrase(std::string_view pass_phrase) {
    // When hashing fails key_set drops to 0, and the methods that test it then refuse to work.
    key_set = HashPassPhrase(pass_phrase, pass_phrase_key_.data()) ? 1 : 0;
}

bool SoftTokenAssociation::ChangePassPhrase(std::string_view new_pass_phrase) {
    // Decrypting with a wrong pass phrase gives no error, just other bytes. Re-encrypting those
    // would lose the real secret, hence the demand for a confirmed one.
    if (!loaded || !secret_confirmed || !key_set) return false;
    Secret secret;
    Platform::WipeOnExit<Secret> wipe(secret);
    if (!Decrypt(pass_phrase_key_.data(), encrypted_secret.data(), secret)) return false;
    // This replaces the key in place, so the secret has to be decrypted with the old key before
    // it.
    SetPassPhrase(new_pass_phrase);
    return key_set && Encrypt(pass_phrase_key_.data(), secret, encrypted_secret.data());
}

bool SoftTokenAssociation::RotateSecret(const uint8_t next[kSoftTokenSecretSize]) {
    // Needs a derived key but does not test key_set itself; CheckServerProof and StateAfterProof
    // test it before they call.
    return Encrypt(pass_phrase_key_.data(), next, encrypted_secret.data());
}

bool SoftTokenAssociation::AnswerChallenge(std::vector<uint8_t>& message, uint8_t* block) {
    if (!loaded || !key_set) return false;
    // Drops what an earlier answer left behind; answered is raised again only after the last step
    // has worked.
    WipeWorkArea();
    if (!SystemRandom(work_.key_nonce, kSoftTokenSecretSize) ||
        !SystemRandom(work_.proof_nonce, kSoftTokenSecretSize))
        return false;
    if (!Decrypt(pass_phrase_key_.data(), encrypted_secret.data(), work_.secret)) return false;

    const uint8_t* encrypted_next = nullptr;
    const uint8_t* challenge = nullptr;
    if (!FindValue(message, kChallengeObject, kEncryptedNextTag, encrypted_next) ||
        !FindValue(message, kChallengeObject, kChallengeTag, challenge))
        return false;
    if (!Decrypt(work_.secret, encrypted_next, work_.next)) return false;
    std::copy(challenge, challenge + kSoftTokenSecretSize, work_.challenge);

    Secret answer;
    Platform::WipeOnExit<Secret> wipe(answer);
    if (!Encrypt(work_.next, work_.challenge, answer)) return false;
    // The nonces go out as drawn. Further down the same two fields are overwritten with the
    // session key and the expected proof, so the reply must be built first. Three elements of 34
    // bytes plus a 2-byte header make 104 bytes.
    TlvBuffer reply(128);
    reply.AppendBytes(kProofNonceTag, work_.proof_nonce, kSoftTokenSecretSize);
    reply.AppendBytes(kKeyNonceTag, work_.key_nonce, kSoftTokenSecretSize);
    reply.AppendBytes(kChallengeAnswerTag, answer, kSoftTokenSecretSize);
    reply.Enclose(kAnswerObject);
    // The challenge bytes end here; both values found in them have been used or copied by now.
    message = reply.Release();

    // A' = D(S, A) and the proof the server must return, B' = E(A', B).
    if (!Decrypt(work_.secret, work_.key_nonce, work_.key_nonce) ||
        !Encrypt(work_.key_nonce, work_.proof_nonce, work_.proof_nonce))
        return false;
    // The length is given because the default of 32 would run past the 16-byte block.
    if (block != nullptr && !Encrypt(work_.key_nonce, block, block, kSoftTokenBlockSize)) return false;
    work_.answered = 1;
    return true;
}

bool SoftTokenAssociation::CheckServerProof(std::vector<uint8_t>& message, uint8_t* session_key,
                                            uint8_t* next_secret) {
    if (!loaded || !key_set || !work_.answered) return false;
    // Cleared before the comparison, so a proof that fails cannot be followed by a second try
    // against the same answer.
    work_.answered = 0;
    const uint8_t* proof = nullptr;
    if (!FindValue(message, kProofObject, kProofTag, proof)) return false;
    // Compares in constant time, so the timing does not tell how many leading bytes matched. A
    // mismatch leaves the stored secret and the counter as they were.
    if (CRYPTO_memcmp(proof, work_.proof_nonce, kSoftTokenSecretSize) != 0) return false;
    if (!RotateSecret(work_.next)) return false;
    message.clear();
    if (session_key != nullptr)
        std::copy(work_.key_nonce, work_.key_nonce + kSoftTokenSecretSize, session_key);
    if (next_secret != nullptr) std::copy(work_.next, work_.next + kSoftTokenSecretSize, next_secret);
    // Has to follow the copies above, which read the session key and the next secret from the work
    // area.
    WipeWorkArea();
    ++login_counter;
    secret_confirmed = 1;
    return true;
}

bool SoftTokenAssociation::StateAfterProof(SoftTokenAssociation& next) const {
    if (!loaded || !key_set || !work_.answered) return false;
    // The copy takes the work area along, with its plain secrets, so it is wiped in the copy
    // below. This record keeps its own, which CheckServerProof still needs: with a counter of 7,
    // next holds 8 while this one stays at 7 until the proof matches.
    next = *this;
    if (!next.RotateSecret(work_.next)) return false;
    next.WipeWorkArea();
    ++next.login_counter;
    next.secret_confirmed = 1;
    return true;
}

}  // namespace Varnock
