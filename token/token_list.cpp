/*
 * Gives the kind codes, filter rule and order for the token list.
 */
#include "token/token_list.h"

#include <algorithm>

namespace Varnock {

int AppletKindCode(const TokenId& appletId) {
    switch (appletId.bytes[0]) {
        case kKindByteGrandMaster:
            return kTokenKindGrandMaster;
        case kKindByteMaster:
            return kTokenKindMaster;
        case kKindByteServerToken:
            return kTokenKindServerToken;
        // Null identifiers land here too, so the result stays within 2 to 5.
        default:
            return kTokenKindOrdinary;
    }
}

bool ListedUnderFilter(int kind, int filter) {
    // Decided first, because filter 0 below would otherwise let Server Tokens through.
    if (kind == kTokenKindServerToken) return filter == kTokenKindServerToken;
    if (filter == kTokenKindAny || kind == filter) return true;
    return filter == kTokenKindMasterOrGrandMaster &&
           (kind == kTokenKindGrandMaster || kind == kTokenKindMaster);
}

void SortTokenList(std::vector<TokenListEntry>& list) {
    std::stable_sort(list.begin(), list.end(), [](const TokenListEntry& a, const TokenListEntry& b) {
        // Comparing keys ranks the kind byte above the serial: 82-00-00-00-01 comes before
        // 81-00-00-00-09.
        return TokenIdToKey(a.id) > TokenIdToKey(b.id);
    });
}

}  // namespace Varnock
