// A soft token: a token that exists only as a file on this computer. The
// record holds its identifier, its server and a 32-byte secret shared with
// the vault server, kept encrypted under SHA-256 of the user's pass phrase.
// Each login answers the server's challenge with the secret and, once the
// server's proof matches, moves on to the next secret and counts the login.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

inline constexpr size_t kSoftTokenSecretSize = 32;
inline constexpr size_t kSoftTokenBlockSize = 16;  // the session-code block of a login
inline constexpr int32_t kSoftTokenDefaultPort = 443;
// Challenge and proof messages are 1 to this many bytes.
inline constexpr size_t kSoftTokenMaxMessage = 256;

// Makes a new secret with the vault server's public key (deployment setting
// [vault] soft_token_server_key): ECDH on P-384, secret = SHA-256 of the
// shared secret. The request blob for the server is the counter (little
// endian, 16 bytes, encrypted with the secret) followed by our public key.
bool MakeSoftTokenSecret(uint8_t secret[kSoftTokenSecretSize], uint32_t counter,
                         std::vector<uint8_t>& request_blob);

class SoftTokenAssociation {
public:
    SoftTokenAssociation();
    ~SoftTokenAssociation();  // wipes key, secret, counter and work area
    SoftTokenAssociation(const SoftTokenAssociation&) = default;
    SoftTokenAssociation& operator=(const SoftTokenAssociation&) = default;

    std::string account;  // UTF-8
    std::string label;    // UTF-8, may be empty
    std::string host;
    int32_t port = kSoftTokenDefaultPort;
    uint8_t loaded = 0;            // holds a token (Create or FromFile)
    uint8_t secret_confirmed = 0;  // made here or just confirmed by a server proof
    uint8_t key_set = 0;           // the pass-phrase key is derived
    TokenId token_id{{0, 0, 0, 0, 0}};
    std::array<uint8_t, kSoftTokenSecretSize> encrypted_secret{};  // AES-256-ECB under the pass-phrase key
    uint32_t login_counter = 0;

    // Fills the record and makes its secret; request_blob is what the server
    // is sent to register the token. False leaves the record not loaded.
    bool Create(const TokenId& id, uint32_t counter, const std::string& server_host,
                const std::string& account_name, std::string_view pass_phrase,
                std::vector<uint8_t>& request_blob, int32_t server_port, const std::string& label_text);
    // Derives the pass-phrase key; a wrong pass phrase shows only when the
    // server's proof does not match.
    void SetPassPhrase(std::string_view pass_phrase);
    // Only when loaded with the secret confirmed: re-encrypts the secret.
    bool ChangePassPhrase(std::string_view new_pass_phrase);
    // Stores a new secret encrypted under the current pass-phrase key.
    bool RotateSecret(const uint8_t next[kSoftTokenSecretSize]);

    // Replaces the server's challenge (object 61) by the answer (object 62);
    // the optional block is encrypted in place with the session key.
    bool AnswerChallenge(std::vector<uint8_t>& message, uint8_t* block = nullptr);
    // Checks the server's proof (object 63) against the last answer; on a
    // match moves to the next secret, counts the login, gives out the session
    // key and the next secret (each when asked) and empties the message.
    bool CheckServerProof(std::vector<uint8_t>& message, uint8_t* session_key = nullptr,
                          uint8_t* next_secret = nullptr);
    // The record as a successful CheckServerProof of the last answer will
    // leave it, so that its file can be prepared before the server moves on.
    bool StateAfterProof(SoftTokenAssociation& next) const;

    // The file image: BER-TLV 7C followed by its SHA-256. Empty unless loaded.
    std::vector<uint8_t> ToFile() const;
    // Parses and checks a file image; false leaves the record not loaded.
    bool FromFile(const uint8_t* image, size_t size);
    bool FromFile(const std::vector<uint8_t>& image) { return FromFile(image.data(), image.size()); }

private:
    // S, the next secret N, the server's challenge C, the key nonce A (then
    // the session key A'), the proof nonce B (then the expected proof B').
    struct WorkArea {
        uint8_t answered = 0;
        uint8_t secret[kSoftTokenSecretSize];
        uint8_t next[kSoftTokenSecretSize];
        uint8_t challenge[kSoftTokenSecretSize];
        uint8_t key_nonce[kSoftTokenSecretSize];
        uint8_t proof_nonce[kSoftTokenSecretSize];
    };

    void WipeWorkArea();

    std::array<uint8_t, kSoftTokenSecretSize> pass_phrase_key_{};
    WorkArea work_{};
};

}  // namespace Varnock
