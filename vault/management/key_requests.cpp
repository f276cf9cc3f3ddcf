// A server's RSA key request for a PIV slot: the key made or imported, its
// certificate stored, and the proof of possession sent back (55, 56).
#include "vault/vault_client.h"

namespace Varnock {
namespace {

// Upper limit for key generation; only negative results are tried again.
constexpr int kGenerationAttempts = 3;

// The certificate (element 70) of a slot's certificate object, with or
// without the object's 53 around it.
std::vector<uint8_t> CertificateOf(const std::vector<uint8_t>& object) {
    std::vector<uint8_t> certificate;
    TlvReader reader(object, true);
    // If the first element is 53, the search for 70 runs inside it; otherwise it runs at the top
    // level. An object without a 70 gives an empty vector, which the caller must check.
    if (reader.Next() && reader.Tag() == 0x53) {
        TlvReader inner(reader.Value(), reader.ValueLength(), true);
        if (inner.Find(0x70)) inner.GetBytes(certificate);
    } else if (reader.Find(0x70)) {
        reader.GetBytes(certificate);
    }
    return certificate;
}

}  // namespace

// `certificate` goes both ways: the slot's present certificate is sent, and the server's new one
// replaces it. If the exchange itself fails, the old one is still there.
int VaultClient::RequestRenewKeyData(const std::string& value, std::vector<uint8_t>& certificate) {
    if (value.size() != kKeyRequestValueLength) return kErrorInvalidParameter;
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeRenewKeyData(value, certificate), reply, kRemoteReplyTimeoutMs); rc != 0)
        return rc;
    return DecodeCertificateReply(reply, certificate);
}

int VaultClient::RequestGenerateKeyData(const std::string& value, uint32_t exponent,
                                        const std::vector<uint8_t>& modulus,
                                        std::vector<uint8_t>& certificate) {
    certificate.clear();
    if (value.size() != kKeyRequestValueLength) return kErrorInvalidParameter;
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeGenerateKeyData(value, exponent, modulus), reply, kRemoteReplyTimeoutMs);
        rc != 0)
        return rc;
    return DecodeCertificateReply(reply, certificate);
}

int VaultClient::RequestImportKeyData(const std::string& value, bool with_crt, ImportedKey& key) {
    key = ImportedKey{};
    if (value.size() != kKeyRequestValueLength) return kErrorInvalidParameter;
    std::vector<uint8_t> reply;
    int rc = Transact(EncodeImportKeyData(value), reply, kRemoteReplyTimeoutMs);
    // There is no early return after the exchange, so the reply is wiped on failure as well as on
    // success.
    if (rc == 0) rc = DecodeImportReply(reply, with_crt, key);
    Platform::Wipe(reply.data(), reply.size());  // the reply held the private key
    return rc;
}

int VaultClient::SendKeyResult(const std::string& value, const std::vector<uint8_t>& certificate,
                               const std::vector<uint8_t>& answer, const std::vector<uint8_t>& challenge) {
    // A raw RSA answer is as long as the modulus, and so is the challenge, so differing lengths
    // cannot belong to a valid proof.
    if (value.size() != kKeyRequestValueLength || answer.size() != challenge.size())
        return kErrorInvalidParameter;
    std::vector<uint8_t> reply;
    return Transact(EncodeKeyResult(value, certificate, answer, challenge), reply, kRemoteReplyTimeoutMs);
}

int VaultClient::ProcessRsaKeyRequest(VaultToken& token, int type, int slot, const std::string& value,
                                      VaultToken* master) {
    StateLockGuard guard(SessionLock());
    return ProcessRsaKeyRequestUnlocked(token, type, slot, value, master);
}

int VaultClient::ProcessRsaKeyRequestUnlocked(VaultToken& token, int type, int slot, const std::string& value,
                                              VaultToken* master) {
    // A request that cannot be served is refused before any key is made, so
    // that it never replaces the key a slot holds.
    if (int rc = CheckKeyRequest(type, slot, value); rc != 0) return rc;
    // A failed session with PIN and management key rights is tolerated when a Master is given,
    // since the slot operation then goes through the Master's ApplyOperation.
    VaultTokenSession session(token, kRightPin | kRightManagementKey);
    if (session.Result() != 0 && master == nullptr) return kErrorAccessDenied;

    VaultTokenInfo info;
    token.GetInfo(kInfoState, info);
    TokenOperationRequest request;
    request.pivSlotOperations.emplace_back();
    PivSlotOperation& op = request.pivSlotOperations.back();
    // The applet version picks the key size for generation. An import replaces this choice with
    // the size of the key it receives.
    op.algorithm = info.applet_version >= 112 ? kPivRsa2048 : kPivRsa1024;
    op.slot = static_cast<uint8_t>(slot);
    op.compressed = 0;
    op.publicExponent = 0;
    // `op` refers to the element inside `request`, so both routes act on the same operation and
    // later changes to `op` reach the Master too. Adding another element to pivSlotOperations
    // could move it and leave `op` dangling.
    auto apply = [&] {
        return master != nullptr ? master->ApplyOperation(request, token) : token.ApplyPivSlotOperation(op);
    };

    if (type == kKeyRequestGenerate) {
        op.operation = kPivGenerateKey;
        int rc = -1;
        // Starting at -1 guarantees a first attempt. A negative result is tried again, up to three
        // attempts in all, while 0 or a positive result ends the loop at once; anything but 0 then
        // fails the request.
        for (int attempt = 0; attempt < kGenerationAttempts && rc < 0; ++attempt) rc = apply();
        if (rc != 0) return kErrorGenFailure;
        std::vector<uint8_t> certificate;
        // The exponent and modulus are read from `op` only after generation, which fills them in
        // with the new public key.
        rc = RequestGenerateKeyData(value, static_cast<uint32_t>(op.publicExponent), op.parts[kPartN],
                                    certificate);
        if (rc != 0) return rc;
        op.certificate = std::move(certificate);
        // Generation needs two steps: the key is already in the slot, and the shared apply below
        // now runs a second time to store its certificate.
        op.operation = kPivStoreCertificate;
    } else if (type == kKeyRequestImport) {
        ImportedKey key;
        if (int rc = RequestImportKeyData(value, true, key); rc != 0) return rc;
        // Only 1024-bit and 2048-bit keys are accepted, counted as exact bytes, so a 257-byte
        // modulus with a leading zero is refused. The check comes before apply, so a refused key
        // leaves the slot as it was.
        if (key.modulus.size() != 128 && key.modulus.size() != 256) return kErrorNotSupported;
        op.algorithm = key.modulus.size() == 128 ? kPivRsa1024 : kPivRsa2048;
        op.operation = kPivImportKey;
        op.certificate = key.certificate;
        op.publicExponent = static_cast<int32_t>(key.exponent);
        op.parts[kPartN] = key.modulus;
        op.parts[kPartD].assign(key.d.begin(), key.d.end());
        op.parts[kPartP].assign(key.p.begin(), key.p.end());
        op.parts[kPartQ].assign(key.q.begin(), key.q.end());
        op.parts[kPartDp].assign(key.dp.begin(), key.dp.end());
        op.parts[kPartDq].assign(key.dq.begin(), key.dq.end());
        op.parts[kPartQinv].assign(key.qinv.begin(), key.qinv.end());
    } else {
        // A renewal leaves the key alone: the slot's current certificate is sent to the server,
        // and only the certificate is replaced.
        std::vector<uint8_t> object;
        token.GetSlotCertificate(slot, object);
        std::vector<uint8_t> certificate = CertificateOf(object);
        if (int rc = RequestRenewKeyData(value, certificate); rc != 0) return rc;
        op.certificate = std::move(certificate);
        op.operation = kPivStoreCertificate;
    }
    const int applied = apply();
    // ImportedKey keeps the private parts in wiped memory, but the copies in op.parts are ordinary
    // vectors. They are wiped before the result is checked, so a failed import does not leave them
    // behind.
    if (op.operation == kPivImportKey) {
        for (int i = 1; i < kPivKeyParts; ++i) Platform::Wipe(op.parts[i].data(), op.parts[i].size());
    }
    if (applied != 0) return kErrorGenFailure;

    // Proof of possession: a challenge below the modulus, answered with the
    // slot's private key.
    const size_t modulus_size = op.algorithm == kPivRsa2048 ? 256 : 128;
    std::vector<uint8_t> challenge;
    if (token.GetRandomBytes(challenge, modulus_size) != 0 || challenge.size() != modulus_size)
        return kErrorGenFailure;
    // Raw RSA needs an input smaller than the modulus. A modulus of full length has a nonzero
    // first byte, so a leading 00 is enough to stay below it, and 7F keeps the number from being
    // zero.
    challenge[0] = 0x00;
    challenge[1] = 0x7F;
    std::vector<uint8_t> answer;
    if (token.GeneralAuthenticate(slot, op.algorithm, challenge, answer) != 0 || answer.empty())
        return kErrorGenFailure;
    // The certificate is read back from the slot, not taken from `op`, so the result reports what
    // the token actually holds. If nothing can be read, the request fails and no result is sent.
    std::vector<uint8_t> object;
    token.GetSlotCertificate(slot, object);
    const std::vector<uint8_t> certificate = CertificateOf(object);
    if (certificate.empty()) return kErrorGenFailure;
    return SendKeyResult(value, certificate, answer, challenge);
}

}  // namespace Varnock
