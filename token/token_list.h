// The list of tokens plugged in: its entries, which kinds a filter lets
// through, and the order in which the list is given.
#pragma once

#include <cstdint>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

struct TokenListEntry {
    int32_t kind = 0;  // 2-5
    TokenId id;        // applet identifier

    bool operator==(const TokenListEntry&) const = default;
};

// Kind code of a selected applet: GrandMaster 2, Master 3, Server Token 4,
// everything else (the F0 range too) 5.
int AppletKindCode(const TokenId& appletId);

// Whether a token of the kind code is listed under the filter: the same code,
// filter 0 for every kind but Server Tokens, filter 1 for Masters and
// GrandMasters. A Server Token is listed only under filter 4.
bool ListedUnderFilter(int kind, int filter);

// Largest identifier first (kind byte, then serial); equal ones keep their order.
void SortTokenList(std::vector<TokenListEntry>& list);

}  // namespace Varnock
