// What the duplicate dialog decides apart from its window: how a token is
// listed in its two choices, and the request its Apply sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "token/master/operation_request.h"
#include "token/token_id.h"
#include "token/token_info.h"

namespace Varnock {

inline constexpr const wchar_t* kNoSourcePlaceholder = L"Please connect a token to duplicate...";
inline constexpr const wchar_t* kNoTargetPlaceholder = L"Please connect a blank token...";

// A token's item: its display text (without the stored identifier a blank
// token shows), " - " and its applet identifier, so the last 14 characters
// name the token.
std::wstring DuplicateItemText(const TokenInfo& info);
// The applet identifier an item ends with; the null identifier for a placeholder.
TokenId ItemTokenId(std::wstring_view item);

// The dialog's choices.
struct DuplicateChoices {
    uint8_t level = 1;
    int64_t pickedOfflineEnd = 0;
    int32_t maxOfflineUses = 0;
    bool lock = false;
};

// Fills a duplicate request from the source's record (read with its key
// blobs, groups and server value) and the choices; the blobs and groups are
// moved out of `source`. The description and PIN are the caller's to set,
// and only with `lock`.
void FillDuplicateRequest(TokenOperationRequest& request, TokenInfo& source, const DuplicateChoices& choices);

}  // namespace Varnock
