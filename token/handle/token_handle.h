// The token handle: the one way every other part of the system talks to one
// token. Every public operation holds the handle's lock from start to end
// (the lock is recursive, so an operation may call another), opens or joins a
// card session with the rights it needs and closes that level again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "token/card/card_connection.h"
#include "token/features/login_records.h"
#include "token/master/operation_request.h"
#include "token/features/personalization_data.h"
#include "token/features/rights.h"
#include "token/handle/state_lock.h"
#include "token/token_id.h"
#include "token/token_info.h"
#include "token/token_list.h"

namespace Varnock {

struct TokenState;

class Token {
public:
    Token();
    ~Token();  // closes any open session, so the card forgets its references
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // --- Sessions and credentials (the lock held by the caller) ------------
    // Opens or joins the card session and obtains the rights. The count is
    // raised whenever the token was found (also when a right failed), and
    // then the caller closes the level.
    int OpenSession(uint8_t rights);
    // Closes one level; the last one makes the token forget its references,
    // drops the rights and ends the card session.
    void CloseSession();
    void ForgetCredentials();
    void ForgetCredentialsUnlocked();

    // --- Discovery and selection -------------------------------------------
    int SelectById(const TokenId& id);
    int SelectFirstOfKind(int kindFilter);
    int SelectFirstOfKind(int kindFilter, int unused) { return (void)unused, SelectFirstOfKind(kindFilter); }
    // True when a reader arrived or left since the caller's counter.
    bool WaitForReaderChange(int32_t* counter, uint32_t timeoutMs);
    bool WaitForReaderChange(int32_t& counter, uint32_t timeoutMs) {
        return WaitForReaderChange(&counter, timeoutMs);
    }

    // --- Information ---------------------------------------------------------
    TokenInfo GetInfo(uint32_t flags);

    // --- Credentials and rights ----------------------------------------------
    int VerifyPin(const std::string& pin, uint8_t* triesLeft = nullptr);
    int VerifyPin(const std::string& pin, int& triesLeft);
    int VerifySecurityAnswer(const std::string& answer, int number, uint8_t* triesLeft = nullptr);
    int VerifySecurityAnswer(const std::string& answer, int number, int& triesLeft);
    // mode 5 treats the allowance as expired.
    int AuthorizeOfflineUse(int32_t mode);
    int GeneralAuthenticate(uint8_t reference, uint8_t algorithm, const std::vector<uint8_t>& input,
                            std::vector<uint8_t>& output);

    // --- Server login and vault keys -----------------------------------------
    int GetRandomBytes(std::vector<uint8_t>& out, size_t count);
    int GetVaultRegistrationData(uint8_t out[kLoginBlockSize], const TokenId* group = nullptr);
    int AnswerServerChallenge(const uint8_t challenge[kLoginBlockSize], uint8_t answer[kLoginBlockSize],
                              uint8_t* block = nullptr);
    int VerifyServerProof(const uint8_t proof[kLoginBlockSize], uint8_t* secondKey = nullptr,
                          uint8_t* firstKey = nullptr);
    int CreateVaultKeyRecord(VaultKeyRecord& record);
    int RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& record,
                             const std::vector<TokenId>& groups, bool replaceHeader);
    int VaultCipher(const VaultKeyRecord& record, bool encrypt, const uint8_t* input, uint8_t* output,
                    size_t length, const uint8_t* iv = nullptr, const uint8_t* key = nullptr);

    // --- Writing operations (token_writing.cpp, token_master.cpp) -----------
    int Personalize(const PersonalizationData& data);
    // 0, 9 without a flash disk, or the card's result.
    int ResetFlashMode();
    int ApplyPivSlotOperation(PivSlotOperation& operation);
    int WriteGroupNames(const std::vector<TokenGroup>& changes);
    // Called on the Master's handle. 0 when the target is registered to it.
    int GetRegistrationStatus(Token& target, std::string* text = nullptr);
    int ApplyOperation(TokenOperationRequest& request, Token& target);
    // The target reached through the remote APDU hook (token/master/remote_transport.h)
    // with the caller's user data; a null or absent identifier takes any token.
    int ApplyRemoteOperation(TokenOperationRequest& request, const TokenId* targetId, void* user);
    // The same through a hook the caller names (null: the installed one).
    int ApplyRemoteOperation(TokenOperationRequest& request, const TokenId* targetId, CardTransportHook hook,
                             void* user);
    // The other side of a remote operation: the APDU goes to the token as it
    // is. Needs an open session; with both buffers null the token forgets its
    // verified references.
    int RelayApdu(const uint8_t* command, size_t length, uint8_t* reply, size_t* replyLength);

    // --- For the handle's own operations and the Master operations -----------
    StateLock* Lock() const;
    TokenState& State() const { return *state_; }
    int32_t SessionCount() const;  // under the lock

private:
    // The rights part of opening a session, in their fixed order.
    int ObtainSessionRights(uint8_t rights);

    std::unique_ptr<TokenState> state_;
};

// A session on a handle (none allowed) for a scope: it obtains the rights
// with the cached credentials and releases them at its end.
class TokenSession {
public:
    TokenSession(Token* token, uint8_t rights);
    TokenSession(Token& token, uint8_t rights) : TokenSession(&token, rights) {}
    // A session opened and closed by the caller, who holds the lock it needs
    // (the Master operations on a target's handle).
    explicit TokenSession(Token* token) : token_(token) {}
    ~TokenSession();
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    int OpenUnlocked(uint8_t rights);
    void CloseUnlocked();

    int Result() const { return result_; }
    // Open, even if some rights are missing or a cached credential was refused.
    bool Ok() const { return ok_; }

private:
    Token* token_;
    int result_ = -2;
    bool ok_ = false;
    bool levelOpen_ = false;
};

// The tokens plugged in, with the kind filter, largest identifier first.
std::vector<TokenListEntry> EnumerateTokens(int kindFilter);
void EnumerateTokens(std::vector<TokenListEntry>& list, int kindFilter);

// The group identifiers of a vault key record, up to 32, and its owner. 0 or 17.
int ListVaultKeyRecordIds(const VaultKeyRecord& record, std::vector<TokenId>& ids, TokenId* owner = nullptr);

}  // namespace Varnock
