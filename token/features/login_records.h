// The records of a token's server login and of a vault's key: the login
// buffer that carries one challenge-answer-proof exchange, the server's
// messages, the vault registration data and the vault key record. The card
// steps that fill them are in login_commands.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

// Challenge, answer and proof blocks of a server login, as the handle and the
// vault client hand them over.
inline constexpr size_t kLoginBlockSize = 164;
inline constexpr size_t kWrappedBlobSize = 53;  // identifier and 48 wrapped bytes
inline constexpr size_t kWrappedKeySize = 48;
inline constexpr size_t kLoginKeySize = 32;
// Server messages of the login are at most this long.
inline constexpr size_t kLoginMessageMax = 256;

enum LoginState : uint8_t {
    kLoginStarted = 1,
    kLoginAnswered = 3,
    kLoginProofVerified = 4,
};

struct LoginKeyBuffer {
    std::array<uint8_t, kWrappedBlobSize> blob{};
    std::array<uint8_t, kLoginKeySize> expectedProof{};
    std::array<uint8_t, kLoginKeySize> firstSessionKey{};
    std::array<uint8_t, kLoginKeySize> secondSessionKey{};
    uint8_t state = 0;
    TokenId appletId;
    TokenId storedId;

    ~LoginKeyBuffer();  // the keys are wiped
    void Clear();
};

// The challenge's elements (61 { 01 blob, 02, 03 }); each is empty when
// absent. False when the message is empty, over 256 bytes or has no 61.
struct LoginChallenge {
    std::vector<uint8_t> blob;
    std::vector<uint8_t> value02;
    std::vector<uint8_t> value03;
};
bool ParseLoginChallenge(const std::vector<uint8_t>& message, LoginChallenge& out);
// 62 { 04 client random, 05 token random, 06 wrapped value }.
std::vector<uint8_t> EncodeLoginAnswer(const uint8_t clientRandom[kLoginKeySize],
                                       const uint8_t tokenRandom[kLoginKeySize],
                                       const uint8_t wrapped[kWrappedKeySize]);
// Whether the message is 1-256 bytes and holds 63 { 07 } equal to the proof.
bool ProofMatches(const std::vector<uint8_t>& message, const uint8_t expected[kLoginKeySize]);

// 64 { 08 blob A, 09 blob B, 0A wrapped value }.
std::vector<uint8_t> EncodeVaultRegistrationData(const std::vector<uint8_t>& blobA,
                                                 const std::vector<uint8_t>& blobB,
                                                 const uint8_t wrapped[kWrappedKeySize]);

// The vault key record: the vault's key wrapped for its owner token, the
// owner's Masters and up to 32 groups.
inline constexpr size_t kVaultKeyRecordSize = 2280;
inline constexpr uint32_t kVaultKeyRecordMagic = 0x0088A002;
inline constexpr size_t kRecordKey = 4;
inline constexpr size_t kRecordOwnerBlob = 36;
inline constexpr size_t kRecordBlob83 = 89;
inline constexpr size_t kRecordBlob82 = 142;
inline constexpr size_t kRecordGroupBlobs = 195;
inline constexpr size_t kRecordMaxGroups = 32;

using VaultKeyRecord = std::array<uint8_t, kVaultKeyRecordSize>;

// Zeroes the record and sets its magic.
void InitVaultKeyRecord(VaultKeyRecord& record);
uint32_t VaultKeyRecordMagic(const VaultKeyRecord& record);
// The identifier at the head of a blob in the record.
TokenId RecordBlobId(const VaultKeyRecord& record, size_t offset);
size_t RecordGroupBlob(size_t index);

}  // namespace Varnock
