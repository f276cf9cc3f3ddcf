/*
 * Converts between UTF-8 and wide text and swaps two generic phrases for the configured terms. Bad
 * input is treated differently by direction: decoding rejects the whole string, encoding replaces
 * just the bad character. The wide forms of ApplyTokenTerms convert to UTF-8, replace there and
 * convert back. The terms are globals read without a lock, so they must not change while other
 * threads call these functions.
 */
#include "token/text.h"

#include <cstdint>
#include <cwchar>

namespace Varnock {

std::string UsbTokenTerm;
std::string UsbSecurityTokenTerm;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Strict decoding: shortest form only, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(std::string_view in, std::wstring& out) {
    // A sequence of one to four bytes gives one element, so the byte count is an upper bound.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        size_t extra;
        char32_t c;
        char32_t minimum;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            // A continuation byte (80-BF) or F8-FF cannot start a sequence.
            return false;
        }
        // The lead byte and its extra bytes must all be present; i is below the size here, so the
        // subtraction cannot wrap.
        if (in.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 gives
        // 0x110000, which is above the range.
        if (c < minimum || c > 0x10FFFF || IsSurrogate(c)) return false;
        out.push_back(static_cast<wchar_t>(c));
        i += extra + 1;
    }
    return true;
}

void AppendUtf8(char32_t c, std::string& out) {
    // Must come before the length is chosen, so that the replacement is written in its own
    // three-byte form.
    if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Replaces every occurrence of phrase, searching on behind each inserted
// term, so a term that contains its phrase is not expanded again.
void ReplaceAll(std::string& text, std::string_view phrase, const std::string& term) {
    size_t from = 0;
    while ((from = text.find(phrase, from)) != std::string::npos) {
        text.replace(from, phrase.size(), term);
        from += term.size();
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring wide;
    // A failed decode may leave a valid beginning in wide, so that partial text is dropped.
    if (!DecodeUtf8(utf8, wide)) return L"~";
    return wide;
}

std::string WideToUtf8(const wchar_t* text) {
    if (text == nullptr) return {};
    return WideToUtf8(std::wstring_view(text));
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        // Text that arrives as UTF-16 pairs is joined.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(c, out);
    }
    return out;
}

std::string ApplyTokenTerms(std::string_view utf8) {
    std::string text(utf8);
    // Both terms are needed, since replacing by an empty one would delete the phrase from the
    // text.
    if (UsbTokenTerm.empty() || UsbSecurityTokenTerm.empty()) return text;
    ReplaceAll(text, "USB token", UsbTokenTerm);
    ReplaceAll(text, "USB security token", UsbSecurityTokenTerm);
    return text;
}

std::wstring ApplyTokenTermsW(const wchar_t* text) {
    // A null pointer passes through as empty text. A configured term that is invalid UTF-8 turns a
    // text containing it into "~".
    return Utf8ToWide(ApplyTokenTerms(WideToUtf8(text)));
}

std::wstring ApplyTokenTermsW(std::wstring_view text) {
    return Utf8ToWide(ApplyTokenTerms(WideToUtf8(text)));
}

}  // namespace Varnock
