// Listing the tokens plugged in and selecting one for a handle.
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {

std::vector<TokenListEntry> EnumerateTokens(int kindFilter) {
    std::vector<TokenListEntry> list;
    CardConnection card;  // a connection of its own: no handle is involved
    // The first index that cannot be connected ends the listing. A token whose applet cannot be
    // selected is only skipped, and the next index is still tried.
    for (int index = 0; card.ConnectByIndex(index, false) == kTokenOk; ++index) {
        if (card.SelectApplet() != kTokenOk) continue;
        const int kind = AppletKindCode(card.appletId);
        if (ListedUnderFilter(kind, kindFilter)) list.push_back({kind, card.appletId});
    }
    SortTokenList(list);
    card.Release();
    return list;
}

void EnumerateTokens(std::vector<TokenListEntry>& list, int kindFilter) {
    list = EnumerateTokens(kindFilter);
}

int Token::SelectById(const TokenId& id) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    // Selecting the current token again sends no command and keeps its credentials, even during a
    // session.
    if (s.selectedId == id) return kTokenOk;
    // The handle has one connection, so changing tokens now would take it from under the open
    // session.
    if (s.sessionCount > 0) return kTokenBusy;
    const int found = s.card.FindToken(kTokenKindAny, &id, false);
    if (found != kTokenOk) {
        s.securityLevel = 0;
        s.value8C = 0;
        // With a null identifier, OpenSession reports kTokenAbsent until a later selection
        // succeeds.
        s.selectedId = TokenId{{0, 0, 0, 0, 0}};
        s.storedId = s.selectedId;
        return found;
    }
    s.selectedId = s.card.appletId;
    s.storedId = s.card.GetStoredId();
    s.version = static_cast<uint8_t>(s.card.version);
    std::string model;
    s.card.ReadModelInfo(s.value8C, s.securityLevel, model);
    s.model = ApplyTokenTerms(model);
    // The cached PIN and answers belong to the token selected before and must not be tried on this
    // one.
    ForgetCredentialsUnlocked();
    return kTokenOk;
}

int Token::SelectFirstOfKind(int kindFilter) {
    // The lock is not held across the listing, only inside each selection.
    if (SessionCount() > 0) return kTokenBusy;
    // Tokens are tried in the listing's order until one can be selected.
    for (const TokenListEntry& entry : EnumerateTokens(kindFilter)) {
        if (SelectById(entry.id) == kTokenOk) return kTokenOk;
    }
    StateLockGuard guard(state_->lock.get());
    // Needed for an empty listing too, where no SelectById ran to clear the earlier selection.
    state_->selectedId = TokenId{{0, 0, 0, 0, 0}};
    state_->storedId = state_->selectedId;
    return kTokenNoneOfKind;
}

}  // namespace Varnock
