/*
 * Defines the byte formats of the server login and of the vault records, without talking to the
 * card. The login messages are TLV templates: the challenge is parsed, the answer encoded and the
 * proof compared with an expected value. The vault key record is instead a flat array whose blobs
 * are found by offset. LoginKeyBuffer carries the secrets from one login step to the next and
 * wipes them when cleared or destroyed.
 */
#include "token/features/login_records.h"

#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/tlv.h"

namespace Varnock {

LoginKeyBuffer::~LoginKeyBuffer() {
    Clear();
}

// Also called when a login starts, so nothing from an earlier run is carried into the new one.
void LoginKeyBuffer::Clear() {
    Platform::Wipe(blob.data(), blob.size());
    Platform::Wipe(expectedProof.data(), expectedProof.size());
    Platform::Wipe(firstSessionKey.data(), firstSessionKey.size());
    Platform::Wipe(secondSessionKey.data(), secondSessionKey.size());
    state = 0;
    appletId = TokenId{};
    storedId = TokenId{};
}

bool ParseLoginChallenge(const std::vector<uint8_t>& message, LoginChallenge& out) {
    out = LoginChallenge{};
    if (message.empty() || message.size() > kLoginMessageMax) return false;
    TlvReader reader(message, true);
    if (!reader.Find(0x61) || !reader.Enter()) return false;
    // A missing element leaves its vector empty and the parse still succeeds, so the caller must
    // check the three lengths.
    if (reader.Find(0x01)) reader.GetBytes(out.blob);
    if (reader.Find(0x02)) reader.GetBytes(out.value02);
    if (reader.Find(0x03)) reader.GetBytes(out.value03);
    return true;
}

std::vector<uint8_t> EncodeLoginAnswer(const uint8_t clientRandom[kLoginKeySize],
                                       const uint8_t tokenRandom[kLoginKeySize],
                                       const uint8_t wrapped[kWrappedKeySize]) {
    TlvBuffer out(128);
    out.AppendBytes(0x04, clientRandom, kLoginKeySize);
    out.AppendBytes(0x05, tokenRandom, kLoginKeySize);
    out.AppendBytes(0x06, wrapped, kWrappedKeySize);
    out.Enclose(0x62);
    return out.Release();
}

bool ProofMatches(const std::vector<uint8_t>& message, const uint8_t expected[kLoginKeySize]) {
    if (message.empty() || message.size() > kLoginMessageMax) return false;
    TlvReader reader(message, true);
    if (!reader.Find(0x63) || !reader.Enter() || !reader.Find(0x07)) return false;
    // The length is compared first, so memcmp does not read past a shorter value.
    return reader.ValueLength() == kLoginKeySize && std::memcmp(reader.Value(), expected, kLoginKeySize) == 0;
}

std::vector<uint8_t> EncodeVaultRegistrationData(const std::vector<uint8_t>& blobA,
                                                 const std::vector<uint8_t>& blobB,
                                                 const uint8_t wrapped[kWrappedKeySize]) {
    TlvBuffer out(180);
    out.AppendBytes(0x08, blobA);
    out.AppendBytes(0x09, blobB);
    out.AppendBytes(0x0A, wrapped, kWrappedKeySize);
    out.Enclose(0x64);
    return out.Release();
}

void InitVaultKeyRecord(VaultKeyRecord& record) {
    // The zeros matter: a group slot never written must read as a null identifier.
    record.fill(0);
    // Stored lowest byte first, whatever the machine's own byte order; VaultKeyRecordMagic reads
    // it back the same way.
    for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(kVaultKeyRecordMagic >> (8 * i));
}

uint32_t VaultKeyRecordMagic(const VaultKeyRecord& record) {
    // The top byte is cast before its shift, because 0x80 or more shifted by 24 does not fit a
    // signed int.
    return record[0] | record[1] << 8 | record[2] << 16 | static_cast<uint32_t>(record[3]) << 24;
}

TokenId RecordBlobId(const VaultKeyRecord& record, size_t offset) {
    TokenId id;
    // A blob begins with its identifier, so the blob's offset is the identifier's too.
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(offset), id.bytes.size(), id.bytes.begin());
    return id;
}

// Slot 2 begins two blob lengths after kRecordGroupBlobs. The index is not checked; callers keep
// it below kRecordMaxGroups.
size_t RecordGroupBlob(size_t index) {
    return kRecordGroupBlobs + index * kWrappedBlobSize;
}

}  // namespace Varnock
