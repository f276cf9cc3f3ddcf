// The card side of the server login (challenge, answer, proof), the vault
// registration data and the vault key records.
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/crypto.h"

namespace Varnock {

namespace {

constexpr uint8_t kAlgorithmLogin = 0x0C;
constexpr uint8_t kReferenceLogin = 0xA1;
constexpr uint8_t kKeyClassRecord = 0x00;
constexpr uint8_t kKeyClassLogin = 0x01;

// The caller must keep the offset plus kWrappedBlobSize inside the record; PutBlob has the same
// condition.
std::vector<uint8_t> BlobAt(const VaultKeyRecord& record, size_t offset) {
    return std::vector<uint8_t>(record.begin() + static_cast<long>(offset),
                                record.begin() + static_cast<long>(offset + kWrappedBlobSize));
}

void PutBlob(VaultKeyRecord& record, size_t offset, const uint8_t* blob) {
    std::memcpy(record.data() + offset, blob, kWrappedBlobSize);
}

}  // namespace

// With a key the block is computed in software; without one the token computes it through
// GeneralAuthenticate, and `encrypt` is not consulted. Failures of either path come back as
// kTokenProofRefused, so callers do not see the card's own code.
int CardConnection::LoginCrypt(bool encrypt, const uint8_t input[32], uint8_t output[32],
                               const uint8_t* key) {
    if (key)
        return AesEcbCrypt(encrypt, key, input, output, kLoginKeySize) == 0 ? kTokenOk : kTokenProofRefused;
    std::vector<uint8_t> witness(input, input + kLoginKeySize);
    std::vector<uint8_t> response;
    const int result = GeneralAuthenticate(kAlgorithmLogin, kReferenceLogin, &response, nullptr, &witness);
    Platform::Wipe(witness.data(), witness.size());
    if (result != kTokenOk || response.size() != kLoginKeySize) return kTokenProofRefused;
    std::memcpy(output, response.data(), kLoginKeySize);
    Platform::Wipe(response.data(), response.size());
    return kTokenOk;
}

int CardConnection::GetVaultRegistrationData(std::vector<uint8_t>& out, const TokenId* id) {
    CardTransaction hold(*this, true);
    // A missing or null identifier means this token itself.
    const TokenId target = id && !IsNullTokenId(*id) ? *id : GetStoredId();
    std::vector<uint8_t> blobA, blobB;
    int result = ExportWrappedKey(target, blobA, kKeyClassLogin, true, &blobB);
    if (result != kTokenOk) return result;
    uint8_t wrapped[kWrappedKeySize];
    // WrapKey reads 32 bytes: the blob's 5-byte identifier and the first 27 bytes of its wrapped
    // key.
    result = WrapKey(wrapped, blobA.data());
    if (result != kTokenOk) return result;
    out = EncodeVaultRegistrationData(blobA, blobB, wrapped);
    return kTokenOk;
}

// One login takes two calls on the same buffer. The first, with `start`, reads the challenge,
// replaces `message` with the answer and returns kTokenOk; the second checks the server's proof
// and returns kTokenProofAccepted. A step that fails does not move the state forward.
int CardConnection::ServerLoginStep(LoginKeyBuffer& buffer, std::vector<uint8_t>& message, bool start) {
    if (start) {
        buffer.Clear();
        buffer.state = kLoginStarted;
        buffer.appletId = appletId;
        buffer.storedId = storedId;  // as known; a malformed challenge costs no command
    }
    if (buffer.state == kLoginAnswered) {
        // The proof is compared with the value worked out while answering, so this step sends no
        // card command.
        if (!ProofMatches(message, buffer.expectedProof.data())) return kTokenProofRefused;
        message.clear();
        buffer.state = kLoginProofVerified;
        return kTokenProofAccepted;
    }
    if (buffer.state != kLoginStarted) return kTokenProofRefused;

    LoginChallenge challenge;
    if (!ParseLoginChallenge(message, challenge) || challenge.blob.size() != kWrappedBlobSize) {
        return kTokenProofRefused;
    }
    CardTransaction hold(*this, true);
    std::copy(challenge.blob.begin(), challenge.blob.end(), buffer.blob.begin());
    // The challenge's key goes into the token ahead of the LoginCrypt calls below, which pass no
    // key and so leave the computing to the token.
    int result = ImportWrappedKey(challenge.blob, kKeyClassLogin);
    if (result != kTokenOk) return result;

    // LoginCrypt reads a full kLoginKeySize from a bare pointer, so the length has to be settled
    // first; the same holds for value03.
    if (challenge.value02.size() != kLoginKeySize) return kTokenProofRefused;
    result = LoginCrypt(true, challenge.value02.data(), buffer.firstSessionKey.data());
    if (result != kTokenOk) return result;
    if (challenge.value03.size() != kLoginKeySize) return kTokenProofRefused;
    uint8_t value[kLoginKeySize];
    Platform::WipeOnExit<uint8_t[kLoginKeySize]> wipeValue(value);
    // The first session key turns value03 into `value`, which goes back to the server wrapped, as
    // the answer's last element.
    if (AesEcbCrypt(true, buffer.firstSessionKey.data(), challenge.value03.data(), value, kLoginKeySize) !=
        0) {
        return kTokenProofRefused;
    }

    // The client random waits in the proof field, the token random in the
    // second key's, until the answer is taken.
    if (RAND_bytes(buffer.expectedProof.data(), static_cast<int>(kLoginKeySize)) != 1) return kTokenNoChannel;
    result = GetRandom(buffer.secondSessionKey.data(), kLoginKeySize);
    if (result != kTokenOk) return result;
    uint8_t wrapped[kWrappedKeySize];
    result = WrapKey(wrapped, value);
    if (result != kTokenOk) return result;
    // Must be encoded before the next steps: both randoms are still in their borrowed fields, and
    // the second session key and the expected proof are about to overwrite them.
    std::vector<uint8_t> answer =
        EncodeLoginAnswer(buffer.expectedProof.data(), buffer.secondSessionKey.data(), wrapped);

    uint8_t tokenRandom[kLoginKeySize];
    Platform::WipeOnExit<uint8_t[kLoginKeySize]> wipeRandom(tokenRandom);
    // Copied out because the result goes into the field that holds the input.
    std::memcpy(tokenRandom, buffer.secondSessionKey.data(), kLoginKeySize);
    result = LoginCrypt(true, tokenRandom, buffer.secondSessionKey.data());
    if (result != kTokenOk) return result;
    uint8_t clientRandom[kLoginKeySize];
    Platform::WipeOnExit<uint8_t[kLoginKeySize]> wipeClient(clientRandom);
    std::memcpy(clientRandom, buffer.expectedProof.data(), kLoginKeySize);
    // The proof the server must present is the client random encrypted under the second session
    // key.
    if (AesEcbCrypt(true, buffer.secondSessionKey.data(), clientRandom, buffer.expectedProof.data(),
                    kLoginKeySize) != 0) {
        return kTokenProofRefused;
    }
    // The message and the state change only after the last step that can fail, so until then the
    // caller still has the challenge.
    message = std::move(answer);
    buffer.state = kLoginAnswered;
    return kTokenOk;
}

// Fills the record in place, so `out` is usable only after kTokenOk; after an error it may already
// have its magic and some blobs. Group slots that are not filled stay zero, and OpenVaultKeyRecord
// stops at the first of them.
int CardConnection::CreateVaultKeyRecord(VaultKeyRecord& out, const std::vector<TokenId>* groups,
                                         bool ownerFlag) {
    CardTransaction hold(*this, false);
    InitVaultKeyRecord(out);
    std::vector<uint8_t> blob;
    int result = ExportWrappedKey(GetStoredId(), blob, kKeyClassRecord, ownerFlag);
    if (result != kTokenOk) return result;
    PutBlob(out, kRecordOwnerBlob, blob.data());
    if (groups) {
        for (size_t i = 0; i < groups->size(); ++i) {
            // Tested inside the loop, so a list that is too long fails only after the groups that
            // fit have been exported.
            if (i == kRecordMaxGroups) return kTokenNoMemory;
            if (ExportWrappedKey((*groups)[i], blob, kKeyClassRecord, false) != kTokenOk)
                return kTokenNotProvisioned;
            PutBlob(out, RecordGroupBlob(i), blob.data());
        }
    }
    const ManagementInfo info = ReadManagementInfo();
    PutBlob(out, kRecordBlob83, info.blob83.data());
    PutBlob(out, kRecordBlob82, info.blob82.data());
    // The record's own key is fresh random data from the token; RewrapVaultKeyRecord replaces it
    // afterwards.
    return GetRandom(out.data() + kRecordKey, kLoginKeySize);
}

int CardConnection::RewrapVaultKeyRecord(const VaultKeyRecord& old, VaultKeyRecord& out,
                                         const std::vector<TokenId>* groups) {
    CardTransaction hold(*this, false);
    // Opening the old record first shows that this token has access to it before its key is
    // carried over.
    int result = OpenVaultKeyRecord(old);
    if (result != kTokenOk) return result;
    result = CreateVaultKeyRecord(out, groups, false);
    // Puts the old key in place of the new random one, so the key survives while the blobs around
    // it change. `old` and `out` must be different objects, as building `out` clears it first.
    if (result == kTokenOk) std::copy_n(old.begin() + kRecordKey, kLoginKeySize, out.begin() + kRecordKey);
    return result;
}

int CardConnection::OpenVaultKeyRecord(const VaultKeyRecord& record) {
    if (VaultKeyRecordMagic(record) != kVaultKeyRecordMagic) return kTokenNotProvisioned;
    CardTransaction hold(*this, false);
    const TokenId self = GetStoredId();
    // A failed import of the owner's blob is not final; the groups are tried next.
    if (RecordBlobId(record, kRecordOwnerBlob) == self &&
        ImportWrappedKey(BlobAt(record, kRecordOwnerBlob), kKeyClassRecord) == kTokenOk) {
        return kTokenOk;
    }
    for (size_t i = 0; i < kRecordMaxGroups; ++i) {
        if (IsNullTokenId(RecordBlobId(record, RecordGroupBlob(i)))) break;
        // Group identifiers are not compared with anything: each blob is simply offered to the
        // token until one is accepted.
        if (ImportWrappedKey(BlobAt(record, RecordGroupBlob(i)), kKeyClassRecord) == kTokenOk)
            return kTokenOk;
    }
    // A Master of the owner (or its Master) opens the chain down to the owner.
    const bool through82 = RecordBlobId(record, kRecordBlob82) == self;
    // If blob 82 names this token, the imports run 82, 83, owner; if blob 83 does, they run 83,
    // owner. Each link must succeed before the next, and a record naming this token in neither is
    // refused before any of these imports.
    if (through82) {
        const int result = ImportWrappedKey(BlobAt(record, kRecordBlob82), kKeyClassLogin);
        if (result != kTokenOk) return result;
    }
    if (!through82 && RecordBlobId(record, kRecordBlob83) != self) return kTokenNotProvisioned;
    const int result = ImportWrappedKey(BlobAt(record, kRecordBlob83), kKeyClassLogin);
    if (result != kTokenOk) return result;
    return ImportWrappedKey(BlobAt(record, kRecordOwnerBlob), kKeyClassRecord);
}

}  // namespace Varnock
