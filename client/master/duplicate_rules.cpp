#include "client/master/duplicate_rules.h"

#include "client/master/security_levels.h"
#include "token/text.h"

namespace Varnock {
namespace {

// "XX-XX-XX-XX-XX".
constexpr size_t kIdChars = 14;
// A blank token's display text ends with a blank and its stored identifier.
constexpr size_t kStoredIdTail = 15;

// True when `text` ends with an identifier in its written form.
bool EndsWithTokenId(std::wstring_view text) {
    if (text.size() < kIdChars) return false;
    const std::string tail = WideToUtf8(text.substr(text.size() - kIdChars));
    return tail == FormatTokenId(ParseTokenId(tail));
}

}  // namespace

std::wstring DuplicateItemText(const TokenInfo& info) {
    std::wstring text = Utf8ToWide(info.displayText);
    // Only a blank token's own tail goes: a description that could not be
    // read is shown whole.
    if (!info.personalized && text.size() >= kStoredIdTail && text[text.size() - kStoredIdTail] == L' ' &&
        EndsWithTokenId(text))
        text.resize(text.size() - kStoredIdTail);
    return text + L" - " + Utf8ToWide(FormatTokenId(info.appletId));
}

TokenId ItemTokenId(std::wstring_view item) {
    // A placeholder's tail names no token.
    if (!EndsWithTokenId(item)) return TokenId{};
    return ParseTokenId(WideToUtf8(item.substr(item.size() - kIdChars)));
}

void FillDuplicateRequest(TokenOperationRequest& request, TokenInfo& source,
                          const DuplicateChoices& choices) {
    request.type = kOperationDuplicate;
    request.sourceId = source.storedId;
    request.sourceBlobs = std::move(source.registrationBlobs);
    request.sourceBlob82 = std::move(source.blob82);
    request.sourceName88 = std::move(source.registrarName);
    request.groups = std::move(source.namedGroups);
    request.groups.insert(request.groups.end(), source.unnamedGroups.begin(), source.unnamedGroups.end());
    source.unnamedGroups.clear();
    request.securityLevel = choices.level;
    if (choices.level != kLevelPinOnly)
        SetRequestLevelSettings(request, choices.level, source.server, choices.pickedOfflineEnd,
                                choices.maxOfflineUses);
    request.lockGiven = choices.lock ? 1 : 0;
}

}  // namespace Varnock
