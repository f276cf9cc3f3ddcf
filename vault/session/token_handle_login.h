// The token handle as the token side of a server login: what
// VaultClient::LoginWithToken, AuthorizeTokenWithServer and ReconnectAndLogin
// need of a Varnock::Token.
#pragma once

#include "token/handle/token_handle.h"
#include "vault/session/token_login_peer.h"

namespace Varnock {

class TokenHandleLogin final : public TokenLoginPeer {
public:
    explicit TokenHandleLogin(Token& token) : token_(token) {}

    int GetInfo(uint32_t flags, Info& info) override;
    // 0 once the session level is open, also when a right was not obtained
    // (the login then reads the rights held); the level is closed by CloseSession.
    int OpenSession(uint32_t rights) override;
    void CloseSession() override;
    int AnswerServerChallenge(std::vector<uint8_t>& block, uint8_t* session_block) override;
    int VerifyServerProof(const std::vector<uint8_t>& proof, uint8_t key2[kTokenSessionKeySize],
                          uint8_t key1[kTokenSessionKeySize]) override;
    int GetVaultRegistrationData(std::vector<uint8_t>& out, const TokenId* group) override;
    int GeneralAuthenticate(uint8_t reference, uint8_t algorithm, const std::vector<uint8_t>* input,
                            std::vector<uint8_t>& output) override;

private:
    Token& token_;
};

}  // namespace Varnock
