// The vault seam bound to a token handle: what the vault operations ask of a
// token, carried out by `Varnock::Token`. A Master applies requests only to
// targets that are handles too (9 otherwise).
#pragma once

#include <memory>
#include <vector>

#include "token/handle/token_handle.h"
#include "vault/session/token_handle_login.h"
#include "vault/session/vault_token.h"

namespace Varnock {

// Presents one token both as the vault's token and, through its login member, as the peer of a
// server login. Neither role owns the token, which must outlive this object.
class TokenVaultAccess : public VaultToken {
public:
    // Both members refer to the same handle, so a login started through LoginPeer acts on the
    // token the vault operations use.
    explicit TokenVaultAccess(Token& token) : token_(token), login_(token) {}
    // Closes sessions that are still open, so the token must still exist at that point.
    ~TokenVaultAccess() override;

    int GetInfo(int flags, VaultTokenInfo& info) override;
    int GetSlotCertificate(int slot, std::vector<uint8_t>& object) override;
    int OpenSession(uint32_t rights) override;
    void CloseSession() override;
    int GetRandomBytes(std::vector<uint8_t>& out, size_t count) override;
    int CreateVaultKeyRecord(VaultKeyRecord& record) override;
    int RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& out,
                             const std::vector<TokenId>& groups, bool replace_header) override;
    int VaultCipher(const VaultKeyRecord& record, bool encrypt, const uint8_t* input, uint8_t* output,
                    size_t length, const uint8_t iv[16], const uint8_t key[32]) override;
    int RelayApdu(const uint8_t* apdu, size_t length, uint8_t* reply, size_t* reply_length) override;
    int ApplyPivSlotOperation(PivSlotOperation& operation) override;
    int GeneralAuthenticate(int slot, uint8_t algorithm, const std::vector<uint8_t>& challenge,
                            std::vector<uint8_t>& answer) override;
    int ApplyOperation(TokenOperationRequest& request, VaultToken& target) override;
    int ApplyRemoteOperation(TokenOperationRequest& request, const TokenId& target, CardTransportHook hook,
                             void* user) override;
    // The pointer refers to a member: it is never null here, must not be deleted, and is valid
    // only as long as this object.
    TokenLoginPeer* LoginPeer() override { return &login_; }

private:
    Token& token_;
    TokenHandleLogin login_;
    // Open sessions, newest last. Sessions opened through the login peer are not recorded here.
    std::vector<std::unique_ptr<TokenSession>> sessions_;
};

}  // namespace Varnock
