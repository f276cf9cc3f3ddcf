// The token's PIV side on the card: slot operations, key generation, the
// certificate objects with the capability container and CHUID that every
// certificate change rewrites, GENERAL AUTHENTICATE and the card-management
// key.
#include "platform/secure_memory.h"
#include "token/card/applet_versions.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"
#include "token/token_settings.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsGenerate = 0x47;
constexpr uint8_t kInsGeneralAuthenticate = 0x87;
constexpr uint8_t kInsChangeReference = 0x24;
constexpr uint8_t kP1DeleteKey = 0x06;
// Below the 24-slot version a key is deleted by writing this many FF bytes.
constexpr size_t kLegacyDeleteBlock = 420;
// Objects whose content counts as PIV data, in the order they are asked.
constexpr uint32_t kPivDataObjects[] = {0x5FC105, 0x5FC10A, 0x5FC10B, 0x5FC101};

}  // namespace

int CardConnection::ApplyPivSlotOperation(PivSlotOperation& operation) {
    // The same flag drives the range check and both slot mappings below, so tag and key reference
    // come from one layout. Slot 10, for example, is refused on an older token and accepted from
    // kVersionNewReferences on.
    const bool newLayout = version >= kVersionNewReferences;
    if (operation.slot >= kPivSlots || (!newLayout && operation.slot >= kPivSlotsLegacy)) {
        return kTokenNotProvisioned;
    }
    const int bits = PivAlgorithmBits(operation.algorithm);
    const uint32_t objectTag = PivSlotObjectTag(operation.slot, newLayout);
    const uint8_t keyReference = PivSlotKeyReference(operation.slot, newLayout);
    // Drawn before the operation is chosen, so a failing random source stops even key generation,
    // which does not use the GUID, before the card is touched.
    PivGuid guid;
    if (!NewPivGuid(guid)) return kTokenNotSupported;
    // An algorithm of unknown size gives bits 0 and so limits of 0: a part with a nonzero byte is
    // then refused. With empty parts the call goes on, so storing a certificate or clearing a slot
    // does not need a known algorithm.
    if (CheckKeyPartLengths(operation, bits) != kTokenOk) return kTokenWrongData;

    const auto& k = operation.parts;
    switch (operation.operation) {
        case kPivImportKey: {
            int result;
            if (IsRsaAlgorithm(operation.algorithm)) {
                result = ImportRsaKey(keyReference, bits, static_cast<uint32_t>(operation.publicExponent),
                                      k[kPartN], k[kPartP], k[kPartQ], k[kPartDp], k[kPartDq], k[kPartQinv],
                                      k[kPartD]);
            } else if (IsEccAlgorithm(operation.algorithm)) {
                result = ImportEccKey(keyReference, bits, k[kPartEccScalar], k[kPartEccX], k[kPartEccY]);
            } else {
                result = kTokenWrongParameters;
            }
            // The certificate is written only after the key import succeeded. Control then falls
            // into the next case, where an empty certificate means the import alone was wanted.
            if (result != kTokenOk) return result;
            [[fallthrough]];
        }
        case kPivStoreCertificate:
            if (operation.certificate.empty()) return kTokenOk;
            return StoreCertificate(guid, objectTag, operation.certificate, operation.compressed);
        case kPivGenerateKey: {
            std::vector<uint8_t> reply;
            const int result = GenerateKeyPair(keyReference, reply, operation.algorithm);
            if (result != kTokenOk) return result;
            // Hands the new public key back in `operation`; no certificate object, capability
            // container or CHUID is written in this case.
            return ReadGeneratedPublicKey(reply, operation);
        }
        case kPivClearSlot:
            return ClearPivSlot(guid, objectTag, keyReference);
        default:
            return kTokenNotSupported;
    }
}

// `reply` carries the request out and the card's answer back. For P-384 the request is AC 03 80 01
// 14; RSA adds 82 with the exponent 01 00 01, which is 65537.
int CardConnection::GenerateKeyPair(uint8_t keyReference, std::vector<uint8_t>& reply, uint8_t algorithm) {
    TlvBuffer request(16);
    request.AppendBytes(0x80, &algorithm, 1);
    if (IsRsaAlgorithm(algorithm)) {
        const uint8_t exponent[] = {0x01, 0x00, 0x01};
        request.AppendBytes(0x82, exponent, sizeof(exponent));
    }
    request.Enclose(0xAC);
    reply = request.Release();
    return SendCommand(kInsGenerate, 0x00, keyReference, reply);
}

// Stops at the first failure and undoes nothing: if the container cannot be written, the new
// certificate is already on the card while the CHUID is still the old one.
int CardConnection::StoreCertificate(const PivGuid& guid, uint32_t objectTag,
                                     const std::vector<uint8_t>& certificate, int32_t compressed) {
    int result = PutData(objectTag, EncodeCertificateObject(certificate, compressed));
    if (result == kTokenOk) result = WriteCapabilityContainer();
    if (result == kTokenOk) result = WriteChuid(guid);
    return result;
}

// The certificate object is emptied before the key is deleted, so a failed deletion leaves a key
// without its certificate. Container and CHUID are rewritten only when both steps succeeded.
int CardConnection::ClearPivSlot(const PivGuid& guid, uint32_t objectTag, uint8_t keyReference) {
    int result = PutData(objectTag, {});
    if (result != kTokenOk) return result;
    std::vector<uint8_t> data;
    // Newer versions get the command with no data. The older block has the length and P1 of the
    // legacy RSA import block, so it covers that whole layout with FF.
    if (version < kVersionNewReferences) data.assign(kLegacyDeleteBlock, 0xFF);
    result = SendCommand(kInsChangeReference, kP1DeleteKey, keyReference, data);
    if (result == kTokenOk) result = WriteCapabilityContainer();
    if (result == kTokenOk) result = WriteChuid(guid);
    return result;
}

int CardConnection::WriteCapabilityContainer() {
    Platform::SecureBytes fixed;
    // The fixed bytes come from a token setting; if they cannot be loaded, nothing is sent and the
    // container on the card stays as it was.
    const int result = LoadTokenSetting(kSettingCapabilityFixed, kCapabilityFixedSize, fixed);
    if (result != kTokenOk) return result;
    return PutData(kTagCapabilityContainer, EncodeCapabilityContainer(fixed.data(), appletId));
}

int CardConnection::WriteChuid(const PivGuid& guid) {
    return PutData(kTagChuid, EncodeChuid(guid));
}

// A failed read counts as no data, so 0 can also mean that the objects were unreadable. A CHUID
// from WriteChuid does not count as data, so certificates stored by StoreCertificate are noticed
// only with fullCheck.
uint8_t CardConnection::HasPivData(bool fullCheck) {
    std::vector<uint8_t> content;
    if (GetData(kTagChuid, content) == kTokenOk && ChuidCarriesData(content)) return 1;
    if (!fullCheck) return 0;
    for (uint32_t tag : kPivDataObjects) {
        if (GetData(tag, content) == kTokenOk && !content.empty()) return 1;
    }
    return 0;
}

// Each pointer is both input and output: null leaves the element out, an empty vector sends its
// tag with no value to ask the card for it, and a filled one sends its content.
int CardConnection::GeneralAuthenticate(uint8_t algorithm, uint8_t keyReference,
                                        std::vector<uint8_t>* response, std::vector<uint8_t>* challenge,
                                        std::vector<uint8_t>* witness) {
    TlvBuffer request(64);
    if (witness) request.AppendBytes(0x80, *witness);
    if (challenge) request.AppendBytes(0x81, *challenge);
    if (response) request.AppendBytes(0x82, *response);
    request.Enclose(0x7C);
    std::vector<uint8_t> data = request.Release();
    // Declared after `data` so that it runs while the buffer still exists; SendCommand returns the
    // reply in that same buffer.
    Platform::WipeSecretOnExit wipe(data);
    const int result = SendCommand(kInsGeneralAuthenticate, algorithm, keyReference, data);
    if (result != kTokenOk) return result;

    // Ordered by tag, so that tag - 0x80 is the index: 0x81 gives 1, the challenge. Clearing them
    // first keeps sent bytes from passing for an answer when the reply lacks an element.
    std::vector<uint8_t>* outputs[] = {witness, challenge, response};
    for (auto* out : outputs) {
        if (out) out->clear();
    }
    TlvReader reader(data, true);
    // A reply without 7C still counts as success with the outputs empty, so callers have to check
    // the lengths they get.
    if (!reader.Find(0x7C) || !reader.Enter()) return kTokenOk;
    for (uint32_t tag = 0x80; tag <= 0x82; ++tag) {
        if (outputs[tag - 0x80] && reader.Find(tag)) reader.GetBytes(*outputs[tag - 0x80]);
    }
    return kTokenOk;
}

// Runs in two rounds: an empty 81 asks the card for a challenge, then the challenge encrypted
// under the management key goes back as 82. The status of the second command is the verdict.
int CardConnection::AuthenticateManagementKey() {
    std::vector<uint8_t> challenge;
    int result =
        GeneralAuthenticate(kAlgorithmTripleDes, kReferenceManagementKey, nullptr, &challenge, nullptr);
    if (result != kTokenOk) return result;
    // The encryption works on a whole block, so a shorter challenge must not reach it; an empty
    // one means the reply had no 81.
    if (challenge.size() != kTripleDesBlockSize) return kTokenWrongData;
    Platform::SecureBytes key;
    result = LoadTokenSetting(kSettingManagementKey, kTripleDesKeySize, key);
    if (result != kTokenOk) return result;
    std::vector<uint8_t> response(kTripleDesBlockSize);
    Platform::WipeSecretOnExit wipe(response);
    if (TripleDesEncryptBlock(key.data(), challenge.data(), response.data()) != 0) return kTokenWrongData;
    return GeneralAuthenticate(kAlgorithmTripleDes, kReferenceManagementKey, &response, nullptr, nullptr);
}

}  // namespace Varnock
