// The vault server's side of soft tokens, for the test server and the record
// tests: opening a registration request with the server's private key, making
// login challenges and proving the server knows the secret. Written on
// OpenSSL's AES and SHA-256 rather than the client's wrappers, so that a
// mistake shared by both ends is less likely to pass unseen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testkit {

using Secret = std::array<uint8_t, 32>;

// What the server knows of one soft token.
struct SoftTokenAccount {
    Secret secret{};
    uint32_t counter = 0;
    std::string account;
    // The login in progress: the next secret and the challenge sent.
    bool challenged = false;
    Secret next{};
    Secret challenge{};
};

// The session keys a successful login gives the server.
struct SoftTokenLoginKeys {
    Secret send{};               // = the client's receive key, SHA-256(N || A')
    Secret receive{};            // = the client's send key, A'
    std::vector<uint8_t> block;  // the 16-byte session-code block, decrypted, when one was sent
};

// The request blob of a registration (encrypted counter block, then the
// client's public key), opened with the private key that matches
// soft_token_server_key of the test deployment.
bool OpenSoftTokenRequest(const std::vector<uint8_t>& blob, Secret& secret, uint32_t& counter);

// 61 { 02 E(S, N), 03 C } with a fresh next secret N and challenge C.
std::vector<uint8_t> MakeSoftTokenChallenge(SoftTokenAccount& token);

// Checks the answer 62 { 04 B, 05 A, 06 E(N, C) } (zero padding after the
// object allowed); on success fills the proof 63 { 07 E(A', B) }, moves the
// token to N, counts the login and gives the keys. encrypted_block is the 06
// element of the proof message or empty.
bool ProveSoftTokenLogin(SoftTokenAccount& token, const std::vector<uint8_t>& answer,
                         const std::vector<uint8_t>& encrypted_block, std::vector<uint8_t>& proof,
                         SoftTokenLoginKeys& keys);

}  // namespace Testkit
