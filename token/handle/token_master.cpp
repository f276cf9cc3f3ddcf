// The Master operations of the handle: the registration status of a target,
// a request carried out on a token plugged in here or on one reached through
// the server, and the relay that lets a Master elsewhere drive this token.
// An operation on a target handle holds the Master's lock and then the
// target's for its whole length, always in that order (Master, then target),
// so another thread's use of the target waits for it. A chain of Masters
// (a GrandMaster on a Master, that Master on a token) keeps the order; two
// handles that are each other's target would not, and are refused as the
// same token is.
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/master/remote_transport.h"
#include "token/handle/session_level.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {

namespace {

constexpr uint8_t kRightAnswerOnTarget = kRightAnswer;

bool FindAgain(TokenState& s) {
    return s.card.FindToken(kTokenKindAny, &s.selectedId, false) == kTokenOk;
}

// Both tokens found again, and two tokens: two handles on one token would
// drive one card from two connections.
bool FindBoth(TokenState& master, TokenState& target) {
    return FindAgain(master) && FindAgain(target) && !(master.selectedId == target.selectedId);
}

}  // namespace

int Token::GetRegistrationStatus(Token& target, std::string* text) {
    if (text) *text = "N/A";
    if (&target == this) return kTokenAbsent;
    const TokenInfo info = target.GetInfo(kInfoBasic | kInfoManagement);
    if (!info.valid) return kTokenAbsent;

    StateLockGuard guard(Lock());
    StateLockGuard targetGuard(target.Lock());
    TokenState& s = *state_;
    if (!FindBoth(s, target.State())) return kTokenAbsent;
    SessionLevel level(*this, s.securityLevel);
    if (level.Result() != kTokenOk) return level.Result();
    if (!IsMasterKindByte(s.card.appletId.bytes[0])) return kTokenAbsent;
    const int result = target.State().card.GetRegistrationStatus(s.card);
    if (text) {
        if (info.kind == kTokenKindGrandMaster)
            *text = "Not registered";
        else if (!info.registered)
            *text = "Not yet registered";
        else
            *text = "Currently registered (" + info.registrarName + ")";
    }
    return result;
}

int Token::ApplyOperation(TokenOperationRequest& request, Token& target) {
    if (&target == this) return kTokenAbsent;
    StateLockGuard guard(Lock());
    StateLockGuard targetGuard(target.Lock());
    TokenState& s = *state_;
    if (!FindBoth(s, target.State())) return kTokenAbsent;
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    if (!IsMasterKindByte(s.card.appletId.bytes[0])) return kTokenAbsent;
    TokenSession targetLevel(&target);
    // The token decides what it allows; a target that cannot be reached
    // ends the operation before any command is sent.
    const int opened = targetLevel.OpenUnlocked(kRightAnswerOnTarget);
    if (opened == kTokenAbsent || opened == kTokenBusy) return opened;
    const int result = target.State().card.ApplyOperation(s.card, request);
    targetLevel.CloseUnlocked();
    return result;
}

int Token::ApplyRemoteOperation(TokenOperationRequest& request, const TokenId* targetId, void* user) {
    return ApplyRemoteOperation(request, targetId, nullptr, user);
}

int Token::ApplyRemoteOperation(TokenOperationRequest& request, const TokenId* targetId,
                                CardTransportHook hook, void* user) {
    StateLockGuard guard(Lock());
    TokenState& s = *state_;
    SessionLevel level(*this, kRightsForChange);
    if (!level.GoesOn(true)) return level.Result();
    if (!IsMasterKindByte(s.card.appletId.bytes[0])) return kTokenAbsent;
    if (!hook) hook = RemoteApduHook();
    if (!hook) return kTokenAbsent;

    CardConnection remote(s.card.Api());
    remote.transportHook = hook;
    remote.hookUser = user;
    int result = remote.SelectApplet();
    if (result != kTokenOk) return result;
    if (targetId && !IsNullTokenId(*targetId) && *targetId != remote.appletId) return kTokenAbsent;
    result = remote.ApplyOperation(s.card, request);
    remote.transportHook = nullptr;
    return result;
}

int Token::RelayApdu(const uint8_t* command, size_t length, uint8_t* reply, size_t* replyLength) {
    StateLockGuard guard(Lock());
    TokenState& s = *state_;
    // The caller holds a session, so the token stays selected and verified.
    if (s.sessionCount == 0) return kTokenAbsent;
    if (!command && !reply) {
        s.card.ResetSecurityState();
        return kTokenOk;
    }
    if (!command || !reply || !replyLength) return kTokenAbsent;
    return s.card.Transmit(command, length, reply, replyLength);
}

}  // namespace Varnock
