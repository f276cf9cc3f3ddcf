/*
 * Writes bytes in form-URL notation and reads them back; decoding an encoded text gives the
 * original bytes. Both directions work byte by byte and report no errors: a malformed escape is
 * kept as text.
 */
#include "account/service/url_form.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string UrlFormEncode(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is the longest result, so the string does not move while it is
    // filled, and a caller that wipes it leaves no earlier buffer behind.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // Unsigned, since a negative char would give a negative index into kHex. Byte 0xE9 gives
        // "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UrlFormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out += c == '+' ? ' ' : c;
            continue;
        }
        if (text.size() - i < 3) break;  // too short for an escape: the rest is copied as it is
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            // Only the "%" is used up, so the next character may open an escape: "%%41" gives
            // "%A".
            out += '%';
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    for (; i < text.size(); ++i) out += text[i] == '+' ? ' ' : text[i];
    return out;
}
