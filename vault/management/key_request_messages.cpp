/*
 * Builds the requests and reads the replies for a server's RSA key request, as nested
 * tag-length-value data. Each encoder appends its elements first and encloses them in the command
 * tag last, because the enclosing tag wraps what is already in the buffer. The decoders enter the
 * command's element in the reply and take the required parts by tag, reporting an invalid
 * parameter when one is missing or empty.
 */
#include "vault/management/key_request_messages.h"

#include "vault/session/command_reply.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kKeyDataReserve = 1088;

// `extra` is the size of the request's variable-length element, added to the reserve so that a
// large certificate or modulus is allowed for from the start.
TlvBuffer Begin(const std::string& value, size_t extra) {
    TlvBuffer request(kKeyDataReserve + extra);
    request.AppendString(0x04, value);
    return request;
}

// A template because the certificate and modulus are plain vectors, while the private parts are
// SecureBytes. On failure `out` is left untouched.
template <typename Bytes>
bool TakeRequired(TlvReader& reader, uint32_t tag, Bytes& out) {
    if (!reader.Find(tag) || reader.ValueLength() == 0) return false;
    out.assign(reader.Value(), reader.Value() + reader.ValueLength());
    return true;
}

}  // namespace

int CheckKeyRequest(int type, int slot, const std::string& value) {
    if (type < kKeyRequestGenerate || type > kKeyRequestRenew) return kErrorInvalidParameter;
    if (slot < 0 || slot >= kPivSlotCount) return kErrorInvalidParameter;
    if (value.size() != kKeyRequestValueLength) return kErrorInvalidParameter;
    return 0;
}

// No request names its type; they differ in what follows element 04: 07 for renew, 05 and 06 for
// generate, nothing for import.
TlvBuffer EncodeRenewKeyData(const std::string& value, const std::vector<uint8_t>& certificate) {
    TlvBuffer request = Begin(value, certificate.size());
    request.AppendBytes(0x07, certificate);
    request.Enclose(kCommandKeyData);
    return request;
}

TlvBuffer EncodeGenerateKeyData(const std::string& value, uint32_t exponent,
                                const std::vector<uint8_t>& modulus) {
    TlvBuffer request = Begin(value, modulus.size());
    request.AppendInteger(0x05, exponent);
    request.AppendBytes(0x06, modulus);
    request.Enclose(kCommandKeyData);
    return request;
}

TlvBuffer EncodeImportKeyData(const std::string& value) {
    TlvBuffer request = Begin(value, 0);
    request.Enclose(kCommandKeyData);
    return request;
}

int DecodeCertificateReply(const std::vector<uint8_t>& reply, std::vector<uint8_t>& certificate) {
    certificate.clear();
    TlvReader reader;
    if (!EnterReply(reply, kCommandKeyData, reader) || !TakeRequired(reader, 0x20, certificate))
        return kErrorInvalidParameter;
    return 0;
}

int DecodeImportReply(const std::vector<uint8_t>& reply, bool with_crt, ImportedKey& key) {
    key = ImportedKey{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandKeyData, reader)) return kErrorInvalidParameter;
    // These bytes only show that element 21 is present and not empty; the number itself is read at
    // the end.
    std::vector<uint8_t> exponent;
    bool ok = TakeRequired(reader, 0x20, key.certificate) && TakeRequired(reader, 0x21, exponent) &&
              TakeRequired(reader, 0x22, key.modulus) && TakeRequired(reader, 0x23, key.d);
    if (ok && with_crt) {
        ok = TakeRequired(reader, 0x24, key.p) && TakeRequired(reader, 0x25, key.q) &&
             TakeRequired(reader, 0x26, key.dp) && TakeRequired(reader, 0x27, key.dq) &&
             TakeRequired(reader, 0x28, key.qinv);
    }
    // A key missing any part is cleared as a whole, so a caller never sees some parts filled after
    // an error.
    if (!ok) {
        key = ImportedKey{};
        return kErrorInvalidParameter;
    }
    // The reader has moved on to later elements, so 21 is found again before GetInteger reads the
    // current one.
    reader.Find(0x21);
    key.exponent = static_cast<uint32_t>(reader.GetInteger());
    return 0;
}

// The tags have other meanings here than under command 55: 05 is the certificate, not the
// exponent, and 07 is the challenge, not a certificate.
TlvBuffer EncodeKeyResult(const std::string& value, const std::vector<uint8_t>& certificate,
                          const std::vector<uint8_t>& answer, const std::vector<uint8_t>& challenge) {
    TlvBuffer request(kKeyDataReserve + certificate.size() + answer.size() + challenge.size());
    request.AppendString(0x04, value);
    request.AppendBytes(0x05, certificate);
    request.AppendBytes(0x06, answer);
    request.AppendBytes(0x07, challenge);
    request.Enclose(kCommandKeyResult);
    return request;
}

}  // namespace Varnock
