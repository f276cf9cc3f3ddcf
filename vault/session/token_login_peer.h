// What a USB token login needs of the token: its information, a session
// with the rights of its security level, and the token's own steps of the
// login (answering the server's challenge, checking the server's proof,
// registration data, the online-approval exchange). The token handle
// provides it; the vault client only sends and decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

inline constexpr size_t kTokenSessionKeySize = 32;

class TokenLoginPeer {
public:
  // What the login reads of the token (information flags 0, 2, 0x20, 0x40).
  struct Info {
    TokenId applet_id;
    TokenId stored_id;
    uint32_t rights = 0;         // rights held now
    uint32_t security_level = 0; // rights a login needs
    std::string model_name;      // "USB token" in its configured term
    std::string display_text;
    std::vector<uint8_t> registration_blobs;
    std::vector<TokenGroup> groups; // the named groups
    TokenId blob83_id;
    TokenId blob82_id;
    std::string group_text_8c;
    std::string group_text_8d;
  };

  // Token results (0, or the token layer's small codes; 6 no fitting key, 16
  // locked).
  virtual int GetInfo(uint32_t flags, Info &info) = 0;
  // A session asking for rights; closed by CloseSession on every path.
  virtual int OpenSession(uint32_t rights) = 0;
  virtual void CloseSession() = 0;
  // The challenge (164 bytes) becomes the answer; the session block, when
  // given, is encrypted in place with the new session key 2.
  virtual int AnswerServerChallenge(std::vector<uint8_t> &block,
                                    uint8_t *session_block) = 0;
  // The server's proof; on success the two session keys.
  virtual int VerifyServerProof(const std::vector<uint8_t> &proof,
                                uint8_t key2[kTokenSessionKeySize],
                                uint8_t key1[kTokenSessionKeySize]) = 0;
  // 164 bytes for the token itself (group null) or one of its groups.
  virtual int GetVaultRegistrationData(std::vector<uint8_t> &out,
                                       const TokenId *group) = 0;
  virtual int GeneralAuthenticate(uint8_t reference, uint8_t algorithm,
                                  const std::vector<uint8_t> *input,
                                  std::vector<uint8_t> &output) = 0;

protected:
  ~TokenLoginPeer() = default;
};

} // namespace Varnock
