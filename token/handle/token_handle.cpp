/*
 * Counts nested card sessions on one token and offers them as scopes. OpenSession finds the
 * selected token and starts the card transaction at the first level, deeper levels only obtain
 * rights, and CloseSession undoes the setup when the count is back at zero. TokenSession wraps one
 * such level and compares the count before and after to know whether it has something to close.
 * Both work on the shared TokenState, whose lock is taken again by the inner calls.
 */
#include "token/handle/token_handle.h"

#include "token/handle/token_state.h"

namespace Varnock {

Token::Token() : state_(std::make_unique<TokenState>()) {}

Token::~Token() {
    StateLockGuard guard(state_->lock.get());
    if (state_->loginKeys) state_->loginKeys->Clear();
    state_->loginKeys.reset();
    if (state_->sessionCount > 0) {
        // Nested levels collapse into one, so a single CloseSession ends the card session: a count
        // of 3 becomes 1, then 0. This has to come before the card is released below.
        state_->sessionCount = 1;
        CloseSession();
    }
    if (state_->readerWatch && state_->readerWatch->context != 0) {
        state_->card.Api().ReleaseContext(state_->readerWatch->context);
    }
    state_->readerWatch.reset();
    state_->card.Release();
    state_->credentials.Forget();
    guard.Release();
    // The lock goes with the state, after its last holder.
}

StateLock* Token::Lock() const {
    return state_->lock.get();
}

int32_t Token::SessionCount() const {
    StateLockGuard guard(state_->lock.get());
    return state_->sessionCount;
}

int Token::OpenSession(uint8_t rights) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    if (s.sessionCount == 0) {
        if (IsNullTokenId(s.selectedId)) return kTokenAbsent;
        const int found = s.card.FindToken(kTokenKindAny, &s.selectedId, false);
        if (found != kTokenOk) return found;
    }
    // The count rises before the card is asked, so a failed transaction or channel still leaves a
    // level that the caller must close.
    if (s.sessionCount++ == 0) {
        int result = s.card.BeginTransaction();
        if (result == kTokenOk) result = s.card.OpenSecureChannel(nullptr, 5);
        if (result != kTokenOk) return result;
    }
    return ObtainSessionRights(rights);
}

void Token::CloseSession() {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    if (s.sessionCount == 0) return;
    if (--s.sessionCount == 0) {
        s.card.ResetSecurityState();
        // Only the rights go; the cached credentials stay, so the next session can obtain its
        // rights from them.
        s.credentials.rights = 0;
        s.card.EndSession();
    }
}

void Token::ForgetCredentialsUnlocked() {
    state_->credentials.Forget();
    // With a session open the card is left alone here, and the last CloseSession resets it.
    if (state_->sessionCount == 0 && state_->card.card != 0) state_->card.ResetSecurityState();
}

void Token::ForgetCredentials() {
    StateLockGuard guard(state_->lock.get());
    ForgetCredentialsUnlocked();
}

TokenSession::TokenSession(Token* token, uint8_t rights) : token_(token) {
    if (token_ == nullptr) return;
    StateLockGuard guard(token_->Lock());
    OpenUnlocked(rights);
}

TokenSession::~TokenSession() {
    if (token_ == nullptr || !levelOpen_) return;
    StateLockGuard guard(token_->Lock());
    CloseUnlocked();
}

int TokenSession::OpenUnlocked(uint8_t rights) {
    if (token_ == nullptr) return result_ = kTokenAbsent;
    const int32_t before = token_->State().sessionCount;
    result_ = token_->OpenSession(rights);
    levelOpen_ = levelOpen_ || token_->State().sessionCount > before;
    ok_ = result_ == kTokenOk || result_ == kTokenRightsMissing || result_ == kTokenWrongPin;
    return result_;
}

void TokenSession::CloseUnlocked() {
    if (token_ != nullptr && levelOpen_) token_->CloseSession();
    levelOpen_ = false;
}

}  // namespace Varnock
