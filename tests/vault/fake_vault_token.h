// A stand-in token for the vault operations: vault key records that only it
// (or a token of a listed group) opens, a cipher under the record, random
// bytes, APDU relay to a small scripted card, and RSA keys in PIV slots on
// OpenSSL. Its record model is its own; the server treats records as opaque.
#pragma once

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <vector>

#include "vault/session/vault_token.h"

namespace VaultTest {

class FakeVaultToken : public Varnock::VaultToken {
public:
    explicit FakeVaultToken(Varnock::TokenId id, int kind = Varnock::kTokenKindOrdinary);
    ~FakeVaultToken() override;

    int GetInfo(int flags, Varnock::VaultTokenInfo& info) override;
    int GetSlotCertificate(int slot, std::vector<uint8_t>& object) override;
    int OpenSession(uint32_t rights) override;
    void CloseSession() override { --sessions; }
    int GetRandomBytes(std::vector<uint8_t>& out, size_t count) override;
    int CreateVaultKeyRecord(Varnock::VaultKeyRecord& record) override;
    int RewrapVaultKeyRecord(const Varnock::VaultKeyRecord& existing, Varnock::VaultKeyRecord& out,
                             const std::vector<Varnock::TokenId>& groups, bool replace_header) override;
    int VaultCipher(const Varnock::VaultKeyRecord& record, bool encrypt, const uint8_t* input,
                    uint8_t* output, size_t length, const uint8_t iv[16], const uint8_t key[32]) override;
    int RelayApdu(const uint8_t* apdu, size_t length, uint8_t* reply, size_t* reply_length) override;
    int ApplyPivSlotOperation(Varnock::PivSlotOperation& operation) override;
    int GeneralAuthenticate(int slot, uint8_t algorithm, const std::vector<uint8_t>& challenge,
                            std::vector<uint8_t>& answer) override;

    int ApplyOperation(Varnock::TokenOperationRequest& request, Varnock::VaultToken& target) override;
    // Sends `remote_script` through the hook; -2 when the far end fails or an
    // answer does not end 90 00.
    int ApplyRemoteOperation(Varnock::TokenOperationRequest& request, const Varnock::TokenId& target,
                             Varnock::CardTransportHook hook, void* user) override;

    // The slot's public key (for checking a proof), or null.
    EVP_PKEY* SlotKey(int slot) const;

    Varnock::VaultTokenInfo info;
    bool gone = false;                   // every call answers -2 (no token)
    uint32_t refused_rights = 0;         // rights the session does not grant
    int failures_before_generation = 0;  // generations that answer -3 (busy) first
    int cipher_calls = 0;
    int sessions = 0;
    std::vector<std::vector<uint8_t>> relayed;  // APDUs received through RelayApdu
    std::map<int, std::vector<uint8_t>> certificates;
    std::vector<std::vector<uint8_t>> remote_script;   // APDUs a remote operation sends
    std::vector<std::vector<uint8_t>> remote_answers;  // what came back
    int remote_result = 0;                             // result of a remote operation that got its answers

private:
    bool Opens(const Varnock::VaultKeyRecord& record) const;
    std::map<int, EVP_PKEY*> keys_;
};

}  // namespace VaultTest
