/*
 * Carries out the token's part of a server login on a token handle. Information is copied out of
 * the handle, and the login blocks are brought to 164 bytes before their raw pointers reach it. In
 * a login the session is opened first, then the challenge is turned into the answer and the
 * server's proof into the session keys. Opening and closing the session run under the token's
 * state lock, each for its own call only.
 */
#include "vault/session/token_handle_login.h"

#include <algorithm>

#include "platform/secure_memory.h"
#include "token/handle/state_lock.h"

namespace Varnock {
namespace {

constexpr int kNoToken = -2;

}  // namespace

int TokenHandleLogin::GetInfo(uint32_t flags, Info& info) {
    const TokenInfo t = token_.GetInfo(flags);
    // Flags 0 read only what the handle holds, without the card: no validity
    // is set then, and a null applet identifier says no token is selected.
    if (flags != 0 && !t.valid) return kNoToken;
    info.applet_id = t.appletId;
    info.stored_id = t.storedId;
    info.rights = t.rights;
    info.security_level = t.securityLevel;
    info.model_name = t.model;
    info.display_text = t.displayText;
    info.registration_blobs = t.registrationBlobs;
    info.groups = t.namedGroups;
    info.blob83_id = t.blob83Id;
    info.blob82_id = t.blob82Id;
    info.group_text_8c = t.groupText8C;
    info.group_text_8d = t.groupText8D;
    return 0;
}

int TokenHandleLogin::OpenSession(uint32_t rights) {
    StateLockGuard lock(token_.Lock());
    // Only the low 8 bits of the rights reach the token: 0x106 would ask for 0x06.
    const int result = token_.OpenSession(static_cast<uint8_t>(rights));
    // The level is raised whenever the token was found.
    return result == kNoToken ? result : 0;
}

void TokenHandleLogin::CloseSession() {
    StateLockGuard lock(token_.Lock());
    token_.CloseSession();
}

int TokenHandleLogin::AnswerServerChallenge(std::vector<uint8_t>& block, uint8_t* session_block) {
    // The token gets a bare pointer, so a shorter challenge is filled up with zeros and a longer
    // one is cut.
    block.resize(kLoginBlockSize, 0);
    uint8_t answer[kLoginBlockSize] = {};
    const int result = token_.AnswerServerChallenge(block.data(), answer, session_block);
    // After a failure the block still holds the challenge, not a partial answer.
    if (result == 0) std::copy(answer, answer + kLoginBlockSize, block.begin());
    Platform::Wipe(answer, sizeof(answer));
    return result;
}

int TokenHandleLogin::VerifyServerProof(const std::vector<uint8_t>& proof, uint8_t key2[kTokenSessionKeySize],
                                        uint8_t key1[kTokenSessionKeySize]) {
    uint8_t padded[kLoginBlockSize] = {};
    // Copies at most 164 bytes; a shorter proof keeps zeros behind it, as the token is given no
    // length.
    std::copy(proof.begin(), proof.begin() + static_cast<long>(std::min(proof.size(), kLoginBlockSize)),
              padded);
    return token_.VerifyServerProof(padded, key2, key1);
}

int TokenHandleLogin::GetVaultRegistrationData(std::vector<uint8_t>& out, const TokenId* group) {
    // Gives the token a full block to write into; after a failure the size is still 164.
    out.assign(kLoginBlockSize, 0);
    return token_.GetVaultRegistrationData(out.data(), group);
}

int TokenHandleLogin::GeneralAuthenticate(uint8_t reference, uint8_t algorithm,
                                          const std::vector<uint8_t>* input, std::vector<uint8_t>& output) {
    // The handle takes a reference, so a null input is passed as an empty vector.
    static const std::vector<uint8_t> kNone;
    return token_.GeneralAuthenticate(reference, algorithm, input != nullptr ? *input : kNone, output);
}

}  // namespace Varnock
