// The handle's operations that change its own token: personalization and
// PIN change, the flash-mode reset, a PIV slot operation and the names of a
// Master's groups. Each holds the lock for the whole call, so that no other
// caller's commands come between its steps on the connection.
#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"
#include "token/master/master_rules.h"
#include "token/features/personalization_data.h"
#include "token/handle/session_level.h"
#include "token/token_clock.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {

namespace {

constexpr uint8_t kRightsForPersonalize = kRightPin | kRightAnswer | kRightOnlineApproval | kRightOfflineUse;
constexpr uint8_t kRightsForPiv = kRightPin | kRightManagementKey;
constexpr size_t kReferenceValueMax = 8;

// A value tokens hold before personalization (the factory PIN, the
// no-answer value): a setting of at most 8 bytes.
int LoadReferenceValue(const char* key, std::string& value) {
    Platform::SecureBytes bytes;
    if (Platform::DeploymentSettings::Get().GetBytes("token", key, bytes) != Platform::kSettingOk ||
        bytes.empty() || bytes.size() > kReferenceValueMax)
        return kTokenNotProvisioned;
    value.assign(bytes.begin(), bytes.end());
    return kTokenOk;
}

// Verifies the value a token not yet personalized holds (0: the PIN, 1: answer 1).
int VerifyFactoryValue(Token& token, int number) {
    std::string value;
    Platform::WipeSecretOnExit wipe(value);
    const int result = LoadReferenceValue(number == 0 ? "factory_pin" : "no_answer_value", value);
    if (result != kTokenOk) return result;
    return number == 0 ? token.VerifyPin(value) : token.VerifySecurityAnswer(value, 1);
}

// The PIN's time stamp is written right after the PIN and never by the
// factory: with it, a new token holds the PIN a cut first personalization
// set.
bool PinStampPresent(Token& token) {
    int64_t stamp = 0;
    return token.State().card.GetTimeStamp(stamp) == kTokenOk;
}

// Verifies the PIN of a token that is not personalized yet. It holds the
// factory PIN, or the new PIN where a first personalization was cut after
// setting it (its stamp written or not yet). Each attempt spends at most one
// try: the likelier of the two (the new PIN with the stamp, else the factory
// PIN), and after a refusal of one, the other at the next attempt. A token
// whose PIN was set elsewhere thus blocks after as many attempts as it has
// tries.
int VerifyNewTokenPin(Token& token, const std::string& newPin) {
    TokenState& s = token.State();
    if (newPin.empty()) return VerifyFactoryValue(token, 0);
    const bool other = !IsNullTokenId(s.otherPinNext) && s.otherPinNext == s.selectedId;
    const bool typed = PinStampPresent(token) != other;
    const int result = typed ? token.VerifyPin(newPin) : VerifyFactoryValue(token, 0);
    if (result == kTokenWrongPin)
        s.otherPinNext = other ? TokenId{} : s.selectedId;
    else if (result == kTokenOk)
        s.otherPinNext = TokenId{};
    return result;
}

// The change's reply was lost: the card holds the old PIN or the new one.
// The new one is asked; refused, the old one gives its try back. The lost
// change's result stands when neither answers.
int SettleLostPinChange(CardConnection& card, const std::string& old, const std::string& newPin) {
    const int result = card.VerifyPin(newPin);
    if (result == kTokenOk) return kTokenOk;
    if (result == kTokenWrongPin) card.VerifyPin(old);
    return kTokenAbsent;
}

int ChangePin(TokenState& s, const std::string& newPin) {
    std::string old;
    Platform::WipeSecretOnExit wipeOld(old);
    s.credentials.Recover(0, old);
    int result = s.card.ChangeCardPin(old, newPin);
    if (result == kTokenAbsent && s.card.card != 0) result = SettleLostPinChange(s.card, old, newPin);
    if (result != kTokenOk) return result;
    // The old PIN would spend a try at the next session: keep the new one.
    std::string copy = newPin;
    s.credentials.Cache(0, copy);
    // The card took the new PIN: that is the change, and its result. A
    // time stamp left behind only makes the PIN look older than it is.
    s.card.PutTimeStamp(static_cast<uint64_t>(TokenTimeNow()));
    return kTokenOk;
}

int PersonalizeFully(Token& token, const PersonalizationData& data) {
    TokenState& s = token.State();
    PersonalizationData record = data;
    const bool noAnswers = HasNoAnswers(record);
    if (noAnswers) record.questions[0] = kNoQuestionsText;
    int result =
        s.card.Personalize(false, record.newPin, record.description, record.questions[0], record.answers[0],
                           record.questions[1], record.answers[1], record.questions[2], record.answers[2]);
    if (result != kTokenOk) return result;
    if (noAnswers) {
        // A later session obtains the answer right with the no-answer value.
        std::string value;
        Platform::WipeSecretOnExit wipe(value);
        if ((result = LoadReferenceValue("no_answer_value", value)) != kTokenOk) return result;
        if ((result = s.card.SetReferenceData(AnswerReference(1, s.card.version), value)) != kTokenOk)
            return result;
    }
    if ((result = s.card.PutTimeStamp(static_cast<uint64_t>(TokenTimeNow()))) != kTokenOk) return result;
    // Written back whole: an unread list would lose its groups.
    GroupList second;
    if ((result = s.card.ReadGroupList(true, second)) != kTokenOk) return result;
    second.text8C = record.groupText8C;
    second.text8D = record.groupText8D;
    result = s.card.WriteGroupList(second, true, false);
    // The new PIN must be verified anew.
    if (result == kTokenOk) token.ForgetCredentialsUnlocked();
    return result;
}

}  // namespace

int Token::Personalize(const PersonalizationData& data) {
    StateLockGuard guard(Lock());
    TokenState& s = *state_;
    SessionLevel level(*this, kRightsForPersonalize);
    if (!level.GoesOn(true)) return level.Result();
    if (GetInfo(0).kind == kTokenKindServerToken) return kTokenAbsent;
    const TokenInfo info = GetInfo(kInfoBasic | kInfoDescription | kInfoQuestions);
    if (!info.valid) return kTokenAbsent;
    int result = CheckPersonalization(data, info.personalized);
    if (result != kTokenOk) return result;
    const bool pinOnly = IsPinChangeOnly(data);

    if (!(s.credentials.rights & kRightPin)) {
        if (info.personalized) return kTokenRightsMissing;
        if ((result = VerifyNewTokenPin(*this, data.newPin)) != kTokenOk) return result;
    }
    if (!pinOnly && !(s.credentials.rights & kRightAnswer)) {
        if (info.personalized) return kTokenRightsMissing;
        // A first personalization cut after its answers (its PIN's stamp
        // is there) has replaced the no-answer value: with the PIN verified,
        // the token decides what it lets be written again.
        result = VerifyFactoryValue(*this, 1);
        if (result != kTokenOk &&
            !(result == kTokenWrongPin && (s.credentials.rights & kRightPin) && PinStampPresent(*this)))
            return result;
    }
    return pinOnly ? ChangePin(s, data.newPin) : PersonalizeFully(*this, data);
}

int Token::ResetFlashMode() {
    StateLockGuard guard(Lock());
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    const FlashState state = state_->card.GetFlashState();
    if (state.mode == kFlashNone) return kTokenNotSupported;
    if (state.mode == kFlashMode0) return kTokenOk;
    return state_->card.SetFlashMode(kFlashMode0);
}

int Token::ApplyPivSlotOperation(PivSlotOperation& operation) {
    StateLockGuard guard(Lock());
    SessionLevel level(*this, kRightsForPiv);
    if (level.Result() != kTokenOk) return level.Result();
    return state_->card.ApplyPivSlotOperation(operation);
}

int Token::WriteGroupNames(const std::vector<TokenGroup>& changes) {
    StateLockGuard guard(Lock());
    SessionLevel level(*this, kRightsForPersonalize);
    if (!level.GoesOn(true)) return level.Result();
    if (!IsMasterKindByte(state_->card.appletId.bytes[0])) return kTokenAbsent;
    return state_->card.WriteGroupNames(changes);
}

}  // namespace Varnock
