/*
 * Works out which steps a session must run to gain the wanted rights, and keeps the credentials
 * that let it repeat them. ObtainRights compares the wanted bits with those held and runs only the
 * missing steps, each adding its bit once accepted. The PIN and answers leave the protected cache
 * as plain text just long enough to be verified. A step skipped for lack of its flag is caught by
 * the final mask check.
 */
#include "token/features/rights.h"

#include "token/handle/credential_cache.h"
#include "token/token_result.h"

namespace Varnock {

void CredentialState::Forget() {
    Platform::WipeSecret(pin);
    for (auto& answer : answers) Platform::WipeSecret(answer);
    rights = 0;
    offlineAllowed = false;
    onlineApproval = false;
}

void CredentialState::Cache(int number, std::string& text) {
    // Answer n sits at index n - 1, so 3 uses answers[2]; the number is not checked here and must
    // be 0 to 3.
    Platform::SecureBytes& slot = number == 0 ? pin : answers[number - 1];
    ProtectCredential(kCredentialProtect, text, slot);
}

bool CredentialState::Recover(int number, std::string& text) const {
    // ProtectCredential takes its bytes by non-const reference, which a const method cannot bind
    // to a member, so it gets a copy.
    Platform::SecureBytes copy = number == 0 ? pin : answers[number - 1];
    return ProtectCredential(kCredentialRecover, text, copy);
}

bool CredentialState::Cached(int number) const {
    return !(number == 0 ? pin : answers[number - 1]).empty();
}

namespace {

bool Wants(uint8_t wanted, uint8_t held, uint8_t right) {
    return (wanted & right) != 0 && (held & right) == 0;
}

int ObtainPin(CredentialState& state, RightsSteps& steps) {
    int result;
    if (steps.IsServerToken()) {
        result = steps.LoginServerToken();
    } else {
        if (!state.Cached(0)) return kTokenRightsMissing;
        std::string pin;
        Platform::WipeSecretOnExit wipe(pin);
        state.Recover(0, pin);
        result = steps.VerifyPin(pin);
    }
    if (result != kTokenOk) {
        // Whatever the failure, the cache is dropped, so later sessions do not present the same
        // PIN again and use up tries.
        state.Forget();
        return result;
    }
    state.rights |= kRightPin;
    return kTokenOk;
}

int ObtainAnswer(CredentialState& state, RightsSteps& steps) {
    std::string answer;
    Platform::WipeSecretOnExit wipe(answer);
    int result = kTokenOk;
    int number = 0;
    // One cached answer is enough: with 2 and 3 cached, n = 2 ends the loop.
    for (int n = 1; n <= 3 && number == 0; ++n) {
        if (state.Cached(n)) number = n;
    }
    if (number != 0) {
        state.Recover(number, answer);
        result = steps.VerifyAnswer(number, answer);
    } else {
        if (!steps.TakesNoAnswerValue()) return kTokenRightsMissing;
        result = steps.NoAnswerValue(answer);
        if (result == kTokenOk) result = steps.VerifyAnswer(1, answer);
        if (result == kTokenOk) state.Cache(1, answer);
    }
    if (result != kTokenOk) {
        state.Forget();
        return result;
    }
    state.rights |= kRightAnswer;
    return kTokenOk;
}

}  // namespace

int ObtainRights(CredentialState& state, uint8_t wanted, RightsSteps& steps) {
    // The handle's flag alone is not enough; the card must still show the approval in its security
    // state.
    if (Wants(wanted, state.rights, kRightOnlineApproval) && state.onlineApproval &&
        (steps.ReadSecurityState() & kSecurityStateOnlineApproval) != 0) {
        state.rights |= kRightOnlineApproval;
    }
    if (Wants(wanted, state.rights, kRightPin)) {
        const int result = ObtainPin(state, steps);
        if (result != kTokenOk) return result;
    }
    int pending = kTokenOk;
    if (Wants(wanted, state.rights, kRightOfflineUse) && state.offlineAllowed) {
        const int result = steps.VerifyOfflineReference();
        if (result == kTokenOk) {
            state.rights |= kRightOfflineUse;
        } else {
            // Held back rather than returned, so that the answer and management key steps still
            // run.
            pending = result;
        }
    }
    if (Wants(wanted, state.rights, kRightAnswer)) {
        const int result = ObtainAnswer(state, steps);
        if (result != kTokenOk) return result;
    }
    bool keyStepRan = false;
    if (Wants(wanted, state.rights, kRightManagementKey)) {
        keyStepRan = true;
        const int result = steps.AuthenticateManagementKey();
        if (result != kTokenOk) return result;
        state.rights |= kRightManagementKey;
    }
    // Once the key step has succeeded, the mask check replaces the offline result: wanted 0x39
    // with 0x29 held gives kTokenRightsMissing, while wanted 0x19 returns the offline result
    // itself.
    if (pending != kTokenOk && !keyStepRan) return pending;
    return (state.rights & wanted) == wanted ? kTokenOk : kTokenRightsMissing;
}

}  // namespace Varnock
