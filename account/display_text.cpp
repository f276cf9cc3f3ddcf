/*
 * Compares wide texts without regard to ASCII case and turns a token model into the name shown for
 * it.
 */
#include "account/display_text.h"

#include "account/strings.h"
#include "token/text.h"

namespace {

wchar_t FoldAsciiCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

}  // namespace

int CompareNoCaseWide(std::wstring_view a, std::wstring_view b) {
    // Lengths are settled first, so the loop can index b with a's positions.
    if (a.size() != b.size()) return 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return -1;
    return 0;
}

std::wstring TokenKindDisplayName(std::string_view modelUtf8) {
    if (modelUtf8.empty()) return LoadStringEntry(3156);
    if (modelUtf8 == "Master") return LoadStringEntry(3157);
    if (modelUtf8 == "GrandMaster") return LoadStringEntry(3158);
    return Varnock::Utf8ToWide(modelUtf8);
}
