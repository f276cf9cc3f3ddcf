// Text helpers: the converters between protocol text (UTF-8 byte strings) and
// user-interface text (wide strings), and the replacement of the generic
// words "USB token" and "USB security token" by the host's configured terms.
#pragma once

#include <string>
#include <string_view>

namespace Varnock {

// Set once by the host at start-up, before any other thread starts; while
// either is empty, texts pass unchanged.
extern std::string UsbTokenTerm;          // UTF-8
extern std::string UsbSecurityTokenTerm;  // UTF-8

// Invalid UTF-8 (bad sequences, overlong forms, surrogates, values above
// U+10FFFF) gives the one-character string "~".
std::wstring Utf8ToWide(std::string_view utf8);
// A null pointer gives an empty string. Characters that are no Unicode scalar
// value (lone surrogates, values above U+10FFFF) become U+FFFD.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);

std::string ApplyTokenTerms(std::string_view utf8);
std::wstring ApplyTokenTermsW(const wchar_t* text);
std::wstring ApplyTokenTermsW(std::wstring_view text);

}  // namespace Varnock
