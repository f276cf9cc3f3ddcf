// Rights of a session and the operations that verify credentials.
#include <algorithm>

#include "platform/settings.h"
#include "token/card/applet_versions.h"
#include "token/handle/credential_cache.h"
#include "token/features/piv_objects.h"
#include "token/handle/session_level.h"
#include "token/token_clock.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {
namespace {

inline constexpr uint8_t kOnlineApprovalReference = 0xA7;
inline constexpr size_t kOnlineApprovalAnswerSize = 16;

// The card side of obtaining rights for one handle.
class CardRightsSteps : public RightsSteps {
public:
    explicit CardRightsSteps(Token& token) : token_(token), card_(token.State().card) {}

    uint8_t ReadSecurityState() override { return card_.ReadSecurityState(); }
    bool IsServerToken() override { return card_.appletId.bytes[0] == kKindByteServerToken; }
    int LoginServerToken() override { return card_.LoginServerToken(); }
    int VerifyPin(const std::string& pin) override { return card_.VerifyPin(pin); }
    int VerifyOfflineReference() override { return card_.VerifyOfflineReference(); }
    int VerifyAnswer(int number, const std::string& answer) override {
        const std::string none;
        // The position tells the card which question is answered, so the other two are passed
        // empty: number 2 gives (none, answer, none).
        return card_.VerifySecurityAnswers(number == 1 ? answer : none, number == 2 ? answer : none,
                                           number == 3 ? answer : none);
    }
    bool TakesNoAnswerValue() override {
        const TokenInfo info = token_.GetInfo(kInfoDescription | kInfoQuestions);
        if (!info.valid || (info.personalized && info.noQuestions)) return false;
        return std::all_of(info.questions.begin(), info.questions.end(),
                           [](const std::string& q) { return q.empty(); });
    }
    int NoAnswerValue(std::string& value) override {
        Platform::SecureBytes bytes;
        // A value that cannot be read, is empty or is longer than 8 bytes counts as not
        // provisioned, and the caller's string is left as it was.
        if (Platform::DeploymentSettings::Get().GetBytes("token", "no_answer_value", bytes) !=
                Platform::kSettingOk ||
            bytes.empty() || bytes.size() > 8) {
            return kTokenNotProvisioned;
        }
        value.assign(bytes.begin(), bytes.end());
        return kTokenOk;
    }
    int AuthenticateManagementKey() override { return card_.AuthenticateManagementKey(); }

private:
    Token& token_;
    CardConnection& card_;
};

// Verifies one credential under the handle's lock and, once it is accepted, caches it so that
// ObtainRights can present it again in later sessions. A refusal here does not call Forget, unlike
// a failure in ObtainPin or ObtainAnswer.
int VerifyCredential(Token& token, int number, const std::string& value, uint8_t* triesLeft) {
    StateLockGuard guard(token.Lock());
    TokenState& s = token.State();
    // Asks for no rights, since the credential is only now being verified. Declared after the
    // guard, the level closes before the lock is released.
    SessionLevel level(token, 0);
    if (level.Result() != kTokenOk) return level.Result();
    int result;
    if (number == 0) {
        result = s.card.VerifyPin(value);
    } else {
        CardRightsSteps steps(token);
        result = steps.VerifyAnswer(number, value);
    }
    if (result != kTokenOk) {
        if (triesLeft != nullptr) *triesLeft = s.card.retries;
        return result;
    }
    // Cache empties the text it is given, and value belongs to the caller.
    std::string copy = value;
    s.credentials.Cache(number, copy);
    s.credentials.rights |= number == 0 ? kRightPin : kRightAnswer;
    return kTokenOk;
}

// Changes out on failure only. When the session could not be opened no count was read, so the 0
// the callers start with is what arrives.
int WithTries(int result, uint8_t tries, int& out) {
    if (result != kTokenOk) out = tries;
    return result;
}

}  // namespace

// Takes no lock itself, yet the credentials may change here, so the caller must hold the handle's
// lock.
int Token::ObtainSessionRights(uint8_t rights) {
    CardRightsSteps steps(*this);
    return ObtainRights(state_->credentials, rights, steps);
}

int Token::VerifyPin(const std::string& pin, uint8_t* triesLeft) {
    return VerifyCredential(*this, 0, pin, triesLeft);
}

int Token::VerifyPin(const std::string& pin, int& triesLeft) {
    uint8_t tries = 0;
    const int result = VerifyPin(pin, &tries);
    return WithTries(result, tries, triesLeft);
}

int Token::VerifySecurityAnswer(const std::string& answer, int number, uint8_t* triesLeft) {
    // Number 0 would be taken for the PIN, and anything past 3 would index beyond the three
    // answers.
    if (number < 1 || number > 3) return kTokenNotProvisioned;
    return VerifyCredential(*this, number, answer, triesLeft);
}

int Token::VerifySecurityAnswer(const std::string& answer, int number, int& triesLeft) {
    uint8_t tries = 0;
    const int result = VerifySecurityAnswer(answer, number, &tries);
    return WithTries(result, tries, triesLeft);
}

int Token::AuthorizeOfflineUse(int32_t mode) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    // Keeps a session level open for the whole method, also after inner has closed.
    SessionLevel outer(*this, 0);
    if (outer.Result() != kTokenOk) return outer.Result();
    const TokenInfo info = GetInfo(kInfoServer);
    if (!info.valid) return kTokenAbsent;
    if (info.value8F != 0) return kTokenRightsMissing;
    // The result is not tested, because the offline right may be just what is missing; the bits
    // checked below tell which rights were obtained.
    SessionLevel inner(*this, kRightsForChange);
    if ((s.credentials.rights & kRightPin) == 0) return kTokenRightsMissing;
    // The right is already held, so no further use is counted.
    if ((s.credentials.rights & kRightOfflineUse) != 0) return kTokenOk;
    if ((s.credentials.rights & kRightOnlineApproval) == 0) {
        if (OfflineExpired(TokenTimeNow(), info.offlineDeadline, mode)) {
            // Past the deadline the counter is set to its maximum, so the token itself records
            // that offline use is spent.
            s.card.WriteOfflineUseCount(static_cast<uint32_t>(info.offlineMaximum));
            return kTokenBlocked;
        }
        // An unread counter is no count: no use is granted on a guess.
        int32_t count = -1;
        if (s.card.ReadOfflineUseCount(count) != kTokenOk) return kTokenRightsMissing;
        if (OfflineExhausted(count, info.offlineMaximum)) return kTokenBlocked;
        // The use is counted before it is granted: a count of 4 that is not exhausted becomes 5,
        // and if that cannot be stored the offline reference is not verified.
        if (s.card.WriteOfflineUseCount(static_cast<uint32_t>(count + 1)) != kTokenOk)
            return kTokenRightsMissing;
    } else {
        s.card.WriteOfflineUseCount(0);
    }
    inner.Close();
    const int result = s.card.VerifyOfflineReference();
    if (result == kTokenOk) {
        // Lets ObtainRights verify the offline reference by itself later on; without this flag it
        // skips that step.
        s.credentials.offlineAllowed = true;
        s.credentials.rights |= kRightOfflineUse;
    }
    return result;
}

int Token::GeneralAuthenticate(uint8_t reference, uint8_t algorithm, const std::vector<uint8_t>& input,
                               std::vector<uint8_t>& output) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    SessionLevel level(*this, 0);
    if (level.Result() != kTokenOk) return level.Result();
    // Slot numbers are mapped, while key references above 23 pass unchanged, so 0xA7 (167) reaches
    // the card as it is.
    const uint8_t keyReference = PivSlotKeyReference(reference, s.card.version >= kVersionNewReferences);
    // No input asks the token for its challenge; an input is the challenge
    // the token answers.
    std::vector<uint8_t> challenge = input;
    std::vector<uint8_t> response;
    // The challenge buffer serves both ways: with no input it starts empty and receives the
    // token's challenge, otherwise it carries the input and response takes the reply.
    const int result = s.card.GeneralAuthenticate(algorithm, keyReference,
                                                  input.empty() ? nullptr : &response, &challenge, nullptr);
    if (result != kTokenOk) return result;
    output = input.empty() ? challenge : response;
    // Asking for a challenge has an empty input and so does not count as approval; only an
    // accepted 16-byte input on this reference does. The flag lets ObtainRights regain the right
    // later, the bit grants it now.
    if (reference == kOnlineApprovalReference && input.size() == kOnlineApprovalAnswerSize) {
        s.credentials.onlineApproval = true;
        s.credentials.rights |= kRightOnlineApproval;
    }
    return kTokenOk;
}

}  // namespace Varnock
