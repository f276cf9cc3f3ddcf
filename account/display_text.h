// Small text rules the account dialogs share.
#pragma once

#include <string>
#include <string_view>

// 1 when the lengths differ; otherwise -1 at the first position whose
// characters differ after folding A-Z to lower case (no other letter is
// folded), 0 when equal. The wide twin of Varnock::CompareNoCase.
int CompareNoCaseWide(std::wstring_view a, std::wstring_view b);

// The name shown for a token model: "" gives entry 3156 "USB token", exactly
// "Master" 3157, exactly "GrandMaster" 3158; any other name itself.
std::wstring TokenKindDisplayName(std::string_view modelUtf8);
