// The handle's side of the server login and of vault key records.
#include <cstring>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "token/handle/session_level.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {
namespace {

// Copies card output into a fixed block, cleared first; 5 when it is longer.
int CopyBlock(const std::vector<uint8_t>& data, uint8_t out[kLoginBlockSize]) {
    // The length is checked before anything is written, so output that is too long leaves the
    // caller's block as it was. Shorter output is filled up with zeros at the end.
    if (data.size() > kLoginBlockSize) return kTokenWrongData;
    std::memset(out, 0, kLoginBlockSize);
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return kTokenOk;
}

// A magic that differs only in its lowest byte is left for the token to refuse.
bool LooksLikeVaultKeyRecord(const VaultKeyRecord& record) {
    return (VaultKeyRecordMagic(record) & ~0xFFu) == (kVaultKeyRecordMagic & ~0xFFu);
}

}  // namespace

int Token::GetRandomBytes(std::vector<uint8_t>& out, size_t count) {
    StateLockGuard guard(state_->lock.get());
    SessionLevel level(*this, 0);
    if (!level.GoesOn(false)) return level.Result();
    out.assign(count, 0);
    const int result = state_->card.GetRandom(out.data(), count);
    // An empty vector on failure keeps the zeros from the assignment above from being taken for
    // random data.
    if (result != kTokenOk) out.clear();
    return result;
}

int Token::GetVaultRegistrationData(uint8_t out[kLoginBlockSize], const TokenId* group) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    // Refused from the stored identifier alone, before a session is opened. Without a group, a
    // server token goes on as the others do.
    if (group != nullptr && s.selectedId.bytes[0] == kKindByteServerToken) return kTokenBlocked;
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    std::vector<uint8_t> data;
    const int result = s.card.GetVaultRegistrationData(data, group);
    if (result != kTokenOk) return result;
    return CopyBlock(data, out);
}

// The first half of the server login. It leaves its keys in the handle's state, where
// VerifyServerProof continues with them, so the two calls must come in this order on the same
// handle.
int Token::AnswerServerChallenge(const uint8_t challenge[kLoginBlockSize], uint8_t answer[kLoginBlockSize],
                                 uint8_t* block) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    // The buffer is created at the first login and reused by later ones; it lives until the handle
    // is destroyed.
    if (!s.loginKeys) s.loginKeys = std::make_unique<LoginKeyBuffer>();
    // The message goes both ways: it enters as the challenge and comes back as the answer.
    std::vector<uint8_t> message(challenge, challenge + kLoginBlockSize);
    const int result = s.card.ServerLoginStep(*s.loginKeys, message, true);
    if (result != kTokenOk) return result;
    if (CopyBlock(message, answer) != kTokenOk) return kTokenWrongData;
    // The optional block is encrypted in place with the second session key, so it must hold one
    // AES block. It can be done only after the login step, and if it fails the answer has already
    // been written.
    if (block != nullptr &&
        AesEcbCrypt(true, s.loginKeys->secondSessionKey.data(), block, block, kAesBlockSize) != 0) {
        return kTokenWrongData;
    }
    return kTokenOk;
}

int Token::VerifyServerProof(const uint8_t proof[kLoginBlockSize], uint8_t* secondKey, uint8_t* firstKey) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    // Without an earlier AnswerServerChallenge there is no key buffer, and the call ends before
    // the card is touched.
    if (!s.loginKeys) return kTokenWrongData;
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    std::vector<uint8_t> message(proof, proof + kLoginBlockSize);
    const int result = s.card.ServerLoginStep(*s.loginKeys, message, false);
    // Acceptance has a result code of its own. A plain kTokenOk means the command ran but the
    // proof was not accepted, so it is turned into kTokenProofRefused below.
    if (result == kTokenProofAccepted) {
        // The session keys leave the handle only after the proof was accepted, and each buffer
        // given must have room for kLoginKeySize bytes.
        if (secondKey != nullptr) std::memcpy(secondKey, s.loginKeys->secondSessionKey.data(), kLoginKeySize);
        if (firstKey != nullptr) std::memcpy(firstKey, s.loginKeys->firstSessionKey.data(), kLoginKeySize);
        return kTokenOk;
    }
    return result == kTokenOk ? kTokenProofRefused : result;
}

int Token::CreateVaultKeyRecord(VaultKeyRecord& record) {
    StateLockGuard guard(state_->lock.get());
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    return state_->card.CreateVaultKeyRecord(record, nullptr, false);
}

int Token::RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& record,
                                const std::vector<TokenId>& groups, bool replaceHeader) {
    StateLockGuard guard(state_->lock.get());
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    // Taken before the card writes the new record, because the caller may pass the same object as
    // existing and record. The old header would then be gone by the time it is put back.
    VaultKeyRecord copy = existing;
    Platform::WipeOnExit<VaultKeyRecord> wipe(copy);
    const int result = state_->card.RewrapVaultKeyRecord(existing, record, &groups);
    // Puts back the bytes in front of the group blobs; the group blobs and what follows stay as
    // newly wrapped.
    if (result == kTokenOk && !replaceHeader) std::memcpy(record.data(), copy.data(), kRecordGroupBlobs);
    return result;
}

int Token::VaultCipher(const VaultKeyRecord& record, bool encrypt, const uint8_t* input, uint8_t* output,
                       size_t length, const uint8_t* iv, const uint8_t* key) {
    // Needs no card, so a wrong record is turned away before waiting for the lock.
    if (!LooksLikeVaultKeyRecord(record)) return kTokenNotVaultKeyRecord;
    StateLockGuard guard(state_->lock.get());
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    // The record has to be opened on the token before the cipher can run. Both happen under one
    // lock, so another thread cannot open a different record in between.
    const int result = state_->card.OpenVaultKeyRecord(record);
    if (result != kTokenOk) return result;
    return state_->card.TokenCipher(encrypt, input, output, length, iv, key);
}

int ListVaultKeyRecordIds(const VaultKeyRecord& record, std::vector<TokenId>& ids, TokenId* owner) {
    ids.clear();
    // The whole magic must match here, lowest byte included, unlike in VaultCipher. On a mismatch
    // the list is empty and the owner is not written.
    if (VaultKeyRecordMagic(record) != kVaultKeyRecordMagic) return kTokenNotVaultKeyRecord;
    for (size_t i = 0; i < kRecordMaxGroups; ++i) {
        const TokenId id = RecordBlobId(record, RecordGroupBlob(i));
        // The first null identifier ends the list: with groups in blobs 0 and 1 and a null in blob
        // 2, two are returned and later blobs are not looked at.
        if (IsNullTokenId(id)) break;
        ids.push_back(id);
    }
    if (owner != nullptr) *owner = RecordBlobId(record, kRecordOwnerBlob);
    return kTokenOk;
}

}  // namespace Varnock
