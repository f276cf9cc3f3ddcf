// What the vault operations need of a token: its information, a session with
// rights, random bytes, vault key records and the token cipher, APDU relay
// and its PIV slots. The vault client reaches a token only through this
// seam, so that its operations and the codecs that seal data with a token are
// tested with a stand-in token and bound to the token handle by one adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "token/card/card_connection.h"
#include "token/features/login_records.h"
#include "token/master/operation_request.h"
#include "token/features/rights.h"
#include "token/token_id.h"
#include "token/token_info.h"
#include "vault/session/token_login_peer.h"

namespace Varnock {

struct VaultTokenInfo {
    bool valid = false;
    int kind = kTokenKindNone;  // the token's own kind code
    TokenId applet_id{{0, 0, 0, 0, 0}};
    TokenId stored_id{{0, 0, 0, 0, 0}};
    int applet_version = 0;
    std::vector<TokenGroup> groups;  // with kInfoGroups
};

class VaultToken {
public:
    virtual ~VaultToken() = default;

    virtual int GetInfo(int flags, VaultTokenInfo& info) = 0;
    // The certificate object of a PIV slot (empty when none).
    virtual int GetSlotCertificate(int slot, std::vector<uint8_t>& object) = 0;
    // A session with rights; 0 when all were obtained. Sessions nest.
    virtual int OpenSession(uint32_t rights) = 0;
    virtual void CloseSession() = 0;
    virtual int GetRandomBytes(std::vector<uint8_t>& out, size_t count) = 0;
    virtual int CreateVaultKeyRecord(VaultKeyRecord& record) = 0;
    virtual int RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& out,
                                     const std::vector<TokenId>& groups, bool replace_header) = 0;
    // Encrypts (encrypt set) or decrypts `length` bytes under the record.
    virtual int VaultCipher(const VaultKeyRecord& record, bool encrypt, const uint8_t* input, uint8_t* output,
                            size_t length, const uint8_t iv[16], const uint8_t key[32]) = 0;
    // One APDU from a Master elsewhere; reply_length is room in, bytes out.
    virtual int RelayApdu(const uint8_t* apdu, size_t length, uint8_t* reply, size_t* reply_length) = 0;
    virtual int ApplyPivSlotOperation(PivSlotOperation& operation) = 0;
    // The token's answer with a slot's private key to a challenge.
    virtual int GeneralAuthenticate(int slot, uint8_t algorithm, const std::vector<uint8_t>& challenge,
                                    std::vector<uint8_t>& answer) = 0;
    // As a Master: applies the request to the target token on this computer.
    virtual int ApplyOperation(TokenOperationRequest& request, VaultToken& target) = 0;
    // As a Master: applies the request to a token elsewhere, whose APDUs go
    // through the hook with `user` (a vault client session).
    virtual int ApplyRemoteOperation(TokenOperationRequest& request, const TokenId& target,
                                     CardTransportHook hook, void* user) = 0;
    // The same token's side of a server login, for the logins a vault
    // operation starts; none where the token cannot log in.
    virtual TokenLoginPeer* LoginPeer() { return nullptr; }
};

// Opens a session for its scope; the result is kept for callers that check it.
class VaultTokenSession {
public:
    VaultTokenSession(VaultToken& token, uint32_t rights)
        : token_(token), result_(token.OpenSession(rights)) {}
    ~VaultTokenSession() { token_.CloseSession(); }
    VaultTokenSession(const VaultTokenSession&) = delete;
    VaultTokenSession& operator=(const VaultTokenSession&) = delete;
    int Result() const { return result_; }

private:
    VaultToken& token_;
    int result_;
};

}  // namespace Varnock
