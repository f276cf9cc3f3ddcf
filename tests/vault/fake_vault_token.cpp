/*
 * Implements an in-memory token for the vault tests, with real RSA and AES from OpenSSL. A key
 * record holds its key bytes directly, and Opens decides by owner and groups whether this token
 * may use it; RewrapVaultKeyRecord and VaultCipher both ask it first. Slot operations fill keys_
 * and certificates, which GeneralAuthenticate and GetSlotCertificate read back. Tests steer it
 * through public fields: with gone set, the token calls return -2, and other fields refuse rights,
 * script card traffic or count calls.
 */
#include "fake_vault_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "token/features/crypto.h"
#include "token/card/tlv.h"

namespace VaultTest {
namespace {

using Varnock::VaultKeyRecord;

// Writes the bare identifier where a real wrapped key would go; Opens reads it back at the same
// offset. The caller must leave room for its bytes.
void PutId(VaultKeyRecord& record, size_t offset, const Varnock::TokenId& id) {
    std::copy(id.bytes.begin(), id.bytes.end(), record.begin() + offset);
}

// The result is big-endian and has no leading zero bytes, so a number can come out shorter than
// its field.
std::vector<uint8_t> Bn(const BIGNUM* bn) {
    std::vector<uint8_t> out(BN_num_bytes(bn));
    BN_bn2bin(bn, out.data());
    return out;
}

std::vector<uint8_t> KeyParam(EVP_PKEY* key, const char* name) {
    // This must start as null: OpenSSL then allocates the number, and it has to be freed here. A
    // missing parameter gives an empty vector.
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::vector<uint8_t> out = bn ? Bn(bn) : std::vector<uint8_t>{};
    BN_free(bn);
    return out;
}

// Builds an RSA key pair from the imported parts. The caller owns the result, which is null when
// OpenSSL rejects the parts.
EVP_PKEY* KeyFromParts(const Varnock::PivSlotOperation& op) {
    using Varnock::kPartD;
    // Entry i names op.parts[i], so this order must follow the numbering of the parts.
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,           OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,     OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1,   OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    // The builder keeps just pointers to the numbers until OSSL_PARAM_BLD_to_param copies them, so
    // they must stay alive until then and are freed at the end.
    std::vector<BIGNUM*> numbers;
    for (int i = 0; i < Varnock::kPivKeyParts; ++i) {
        numbers.push_back(BN_bin2bn(op.parts[i].data(), static_cast<int>(op.parts[i].size()), nullptr));
        OSSL_PARAM_BLD_push_BN(build, names[i], numbers.back());
    }
    BIGNUM* e = BN_new();
    BN_set_word(e, static_cast<unsigned long>(op.publicExponent));
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(ctx) <= 0 || EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    for (BIGNUM* bn : numbers) BN_clear_free(bn);
    BN_free(e);
    return key;
}

}  // namespace

FakeVaultToken::FakeVaultToken(Varnock::TokenId id, int kind) {
    info.valid = true;
    info.kind = kind;
    info.applet_id = id;
    info.stored_id = id;
    // Lies above the 112 that ApplyPivSlotOperation demands for RSA-2048; a test that lowers it
    // below 112 gets result 7.
    info.applet_version = 119;
}

FakeVaultToken::~FakeVaultToken() {
    for (auto& [slot, key] : keys_) EVP_PKEY_free(key);
}

int FakeVaultToken::GetInfo(int flags, Varnock::VaultTokenInfo& out) {
    if (gone) return -2;
    out = info;
    if ((flags & Varnock::kInfoGroups) == 0) out.groups.clear();
    return 0;
}

int FakeVaultToken::GetSlotCertificate(int slot, std::vector<uint8_t>& object) {
    object.clear();
    if (gone) return -2;
    auto found = certificates.find(slot);
    // An empty slot is no error: the result is 0 with an empty object, so callers must check the
    // object as well.
    if (found == certificates.end()) return 0;
    Varnock::TlvBuffer buffer;
    buffer.AppendBytes(0x70, found->second);
    buffer.AppendBytes(0x71, std::vector<uint8_t>{0});
    // Enclose wraps what the buffer already holds, so both inner objects have to be appended
    // before it.
    buffer.Enclose(0x53);
    object.assign(buffer.Data(), buffer.Data() + buffer.Size());
    return 0;
}

int FakeVaultToken::OpenSession(uint32_t rights) {
    // Counts attempts, including those refused or made while the token is gone.
    ++sessions;
    if (gone) return -2;
    // One shared bit is enough to refuse: rights 6 against refused_rights 4 gives 3.
    return (rights & refused_rights) != 0 ? 3 : 0;
}

int FakeVaultToken::GetRandomBytes(std::vector<uint8_t>& out, size_t count) {
    if (gone) return -2;
    out.resize(count);
    RAND_bytes(out.data(), static_cast<int>(count));
    return 0;
}

int FakeVaultToken::CreateVaultKeyRecord(VaultKeyRecord& record) {
    if (gone) return -2;
    Varnock::InitVaultKeyRecord(record);
    RAND_bytes(record.data() + Varnock::kRecordKey, 32);
    PutId(record, Varnock::kRecordOwnerBlob, info.stored_id);
    return 0;
}

int FakeVaultToken::RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& out,
                                         const std::vector<Varnock::TokenId>& groups, bool replace_header) {
    if (gone) return -2;
    // A record this token cannot open gives 6 even when there are also too many groups, since that
    // check comes second.
    if (!Opens(existing)) return 6;
    if (groups.size() > Varnock::kRecordMaxGroups) return 8;
    Varnock::InitVaultKeyRecord(out);
    // The key bytes move over unchanged, so data encrypted under the old record still decrypts
    // with the new one.
    std::copy(existing.begin() + Varnock::kRecordKey, existing.begin() + Varnock::kRecordOwnerBlob,
              out.begin() + Varnock::kRecordKey);
    PutId(out, Varnock::kRecordOwnerBlob, info.stored_id);
    if (!replace_header)
        std::copy(existing.begin(), existing.begin() + Varnock::kRecordGroupBlobs, out.begin());
    for (size_t i = 0; i < groups.size(); ++i) PutId(out, Varnock::RecordGroupBlob(i), groups[i]);
    return 0;
}

// Says whether this token may use the record: the magic must fit, and either the owner is its
// stored identifier or one of its groups is listed.
bool FakeVaultToken::Opens(const VaultKeyRecord& record) const {
    if (Varnock::VaultKeyRecordMagic(record) != Varnock::kVaultKeyRecordMagic) return false;
    if (Varnock::RecordBlobId(record, Varnock::kRecordOwnerBlob) == info.stored_id) return true;
    for (size_t i = 0; i < Varnock::kRecordMaxGroups; ++i) {
        Varnock::TokenId id = Varnock::RecordBlobId(record, Varnock::RecordGroupBlob(i));
        // The first null entry ends the list, so groups must be stored without gaps; one behind a
        // gap is not found.
        if (Varnock::IsNullTokenId(id)) break;
        if (Varnock::FindGroup(info.groups, id) >= 0) return true;
    }
    return false;
}

int FakeVaultToken::VaultCipher(const VaultKeyRecord& record, bool, const uint8_t* input, uint8_t* output,
                                size_t length, const uint8_t iv[16], const uint8_t key[32]) {
    ++cipher_calls;
    if (gone) return -2;
    if (!Opens(record)) return 6;
    // Counter mode under the record's key mixed with the caller's key: the
    // same call decrypts what it encrypted.
    uint8_t mixed[32];
    // Another caller key is not detected: the call still returns 0, but the output differs,
    // because counter mode carries no integrity check.
    for (int i = 0; i < 32; ++i) mixed[i] = record[Varnock::kRecordKey + i] ^ key[i];
    return Varnock::AesCtrCrypt(true, mixed, iv, input, output, length) == 0 ? 0 : 5;
}

// Expects at least one command byte. On entry reply_length is the room in reply, on return the
// bytes written; a command starting 00 A4 is answered 00 A4 90 00, cut short if there is less
// room.
int FakeVaultToken::RelayApdu(const uint8_t* apdu, size_t length, uint8_t* reply, size_t* reply_length) {
    if (gone) return -2;
    relayed.emplace_back(apdu, apdu + length);
    // The scripted card answers every command with its first two bytes and 90 00.
    const uint8_t answer[] = {apdu[0], length > 1 ? apdu[1] : uint8_t{0}, 0x90, 0x00};
    const size_t n = std::min(*reply_length, sizeof answer);
    std::memcpy(reply, answer, n);
    *reply_length = n;
    return 0;
}

int FakeVaultToken::ApplyPivSlotOperation(Varnock::PivSlotOperation& op) {
    if (gone) return -2;
    const int bits = op.algorithm == Varnock::kPivRsa2048   ? 2048
                     : op.algorithm == Varnock::kPivRsa1024 ? 1024
                                                            : 0;
    if (bits == 0) return 7;
    if (op.algorithm == Varnock::kPivRsa2048 && info.applet_version < 112) return 7;
    EVP_PKEY* key = nullptr;
    switch (op.operation) {
        case Varnock::kPivGenerateKey:
            // With a value of 2, the first two attempts return -3 and the third generates a key,
            // which lets a test exercise retries.
            if (failures_before_generation > 0) {
                --failures_before_generation;
                return -3;
            }
            key = EVP_RSA_gen(static_cast<unsigned>(bits));
            if (key == nullptr) return 5;
            // Just the public half goes back to the caller; the private key stays in keys_.
            // EVP_RSA_gen uses the exponent 65537, so it can be set as a constant.
            op.parts[Varnock::kPartN] = KeyParam(key, OSSL_PKEY_PARAM_RSA_N);
            op.publicExponent = 65537;
            break;
        case Varnock::kPivImportKey:
            key = KeyFromParts(op);
            if (key == nullptr) return 5;
            certificates[op.slot] = op.certificate;
            break;
        case Varnock::kPivStoreCertificate:
            certificates[op.slot] = op.certificate;
            // Returns before the key exchange below, which would otherwise free the slot's key and
            // leave null in its place.
            return 0;
        default:
            return 9;
    }
    // For a slot not used before, operator[] inserts a null pointer, which EVP_PKEY_free accepts.
    // A replaced key is freed here, so pointers obtained from SlotKey for this slot become
    // invalid.
    EVP_PKEY_free(keys_[op.slot]);
    keys_[op.slot] = key;
    return 0;
}

int FakeVaultToken::GeneralAuthenticate(int slot, uint8_t, const std::vector<uint8_t>& challenge,
                                        std::vector<uint8_t>& answer) {
    answer.clear();
    if (gone) return -2;
    EVP_PKEY* key = SlotKey(slot);
    if (key == nullptr) return 6;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t n = 0;
    // Without padding this is the bare private-key operation, so any padding is the caller's
    // business. The call with a null output just asks for the size, 256 bytes for a 2048-bit key.
    int ok = EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
             EVP_PKEY_decrypt(ctx, nullptr, &n, challenge.data(), challenge.size()) > 0;
    if (ok) {
        answer.resize(n);
        ok = EVP_PKEY_decrypt(ctx, answer.data(), &n, challenge.data(), challenge.size()) > 0;
        // On failure the answer is emptied, so no partial result gets out.
        answer.resize(ok ? n : 0);
    }
    EVP_PKEY_CTX_free(ctx);
    return ok ? 0 : 6;
}

int FakeVaultToken::ApplyOperation(Varnock::TokenOperationRequest& request, Varnock::VaultToken& target) {
    if (gone) return -2;
    for (Varnock::PivSlotOperation& op : request.pivSlotOperations) {
        // The work is done by target, which may be another token. The first failure ends the loop,
        // and operations before it stay applied. Generated public keys are written back into the
        // request.
        if (int rc = target.ApplyPivSlotOperation(op); rc != 0) return rc;
    }
    return 0;
}

int FakeVaultToken::ApplyRemoteOperation(Varnock::TokenOperationRequest&, const Varnock::TokenId&,
                                         Varnock::CardTransportHook hook, void* user) {
    if (gone) return -2;
    // Each command is copied, so the script stays as it was even if the hook changes the buffer.
    for (std::vector<uint8_t> apdu : remote_script) {
        uint8_t reply[258];
        uint32_t n = sizeof reply;
        if (hook(user, apdu.data(), static_cast<uint32_t>(apdu.size()), reply, &n) != 0) return -2;
        // Recorded before the status check, so a test can also see the answer that stopped the
        // script. A reply that does not end in 90 00 stops it with -2.
        remote_answers.emplace_back(reply, reply + n);
        if (n < 2 || reply[n - 2] != 0x90 || reply[n - 1] != 0x00) return -2;
    }
    return remote_result;
}

// The key stays owned by keys_, so the caller must not free it. Null means the slot has none.
EVP_PKEY* FakeVaultToken::SlotKey(int slot) const {
    auto found = keys_.find(slot);
    return found == keys_.end() ? nullptr : found->second;
}

}  // namespace VaultTest
