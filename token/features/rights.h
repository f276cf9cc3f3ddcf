// Rights a token grants within one card session, the credentials a handle
// keeps to obtain them again, and the order in which a session obtains them.
// The card steps are an interface, so the order is decided here without a card.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/secure_memory.h"

namespace Varnock {

inline constexpr uint8_t kRightPin = 0x01;
inline constexpr uint8_t kRightAnswer = 0x04;
inline constexpr uint8_t kRightOnlineApproval = 0x08;
inline constexpr uint8_t kRightOfflineUse = 0x10;
inline constexpr uint8_t kRightManagementKey = 0x20;
// What most operations that change a token ask for.
inline constexpr uint8_t kRightsForChange = kRightPin | kRightOnlineApproval | kRightOfflineUse;

// Bits of the token's security state that stand for the rights.
inline constexpr uint8_t kSecurityStateOnlineApproval = 0x08;

// The rights held in the current session and what lets later sessions obtain
// them again. Changed only under the handle's lock.
struct CredentialState {
    uint8_t rights = 0;
    bool offlineAllowed = false;                   // offline use was authorised on this handle
    bool onlineApproval = false;                   // the online approval succeeded on this handle
    Platform::SecureBytes pin;                     // protected (ProtectCredential)
    std::array<Platform::SecureBytes, 3> answers;  // answers to questions 1-3, protected

    // Drops the cached credentials, the rights and both flags.
    void Forget();
    // Caches a credential (the text is wiped). number 0 is the PIN, 1-3 the answers.
    void Cache(int number, std::string& text);
    bool Recover(int number, std::string& text) const;
    bool Cached(int number) const;
};

// The card side of obtaining rights, filled by the handle.
class RightsSteps {
public:
    virtual ~RightsSteps() = default;
    virtual uint8_t ReadSecurityState() = 0;
    virtual bool IsServerToken() = 0;
    virtual int LoginServerToken() = 0;
    virtual int VerifyPin(const std::string& pin) = 0;
    virtual int VerifyOfflineReference() = 0;
    // Verifies one answer in the position of its question (1-3).
    virtual int VerifyAnswer(int number, const std::string& answer) = 0;
    // Whether the token takes the no-answer value as answer 1: it reads as
    // valid, and it is neither personalized without questions nor shows any
    // question text.
    virtual bool TakesNoAnswerValue() = 0;
    // The value a token holds as answer 1 when it has no answers. 0 or a result.
    virtual int NoAnswerValue(std::string& value) = 0;
    virtual int AuthenticateManagementKey() = 0;
};

// Obtains each right of `wanted` not yet held, in the order online approval,
// PIN, offline use, security answer, card-management key. 0 when all are
// held; 3 when some are missing; or the result of the failing step. A refused
// cached credential forgets every credential.
int ObtainRights(CredentialState& state, uint8_t wanted, RightsSteps& steps);

}  // namespace Varnock
