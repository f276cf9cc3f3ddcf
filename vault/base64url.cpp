/*
 * Encodes bytes as padded text and decodes such text, keeping nothing between calls. The encoder
 * looks characters up in kAlphabet and IndexOf computes the reverse, so both must keep the same
 * order. The decoder works group by group and writes straight into the caller's buffer.
 */
#include "vault/base64url.h"

#include <algorithm>

namespace Varnock {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '#';

// '#' gives 0 here like other unknown characters, so the decoder tests for padding before the
// lookups where '#' may end the text.
uint8_t IndexOf(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 52);
    if (c == '-') return 62;
    if (c == '_') return 63;
    return 0;
}

}  // namespace

std::string Base64UrlEncode(const uint8_t* bytes, size_t count) {
    std::string text;
    if (bytes == nullptr || count == 0) return text;
    text.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = count - i;
        // Absent bytes count as zero bits: the single byte FF gives group FF0000, indexes 63 and
        // 48, and so "_w##".
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{bytes[i + 2]} : 0);
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : kPad;
        text += left > 2 ? kAlphabet[group & 0x3F] : kPad;
    }
    return text;
}

size_t Base64UrlDecode(uint8_t* output, size_t capacity, std::string_view text, size_t max_length) {
    if (output == nullptr) return 0;
    const size_t limit = std::min(capacity, kBase64UrlMaxDecoded);
    std::string_view input = text.substr(0, std::min(text.size(), max_length));
    input = input.substr(0, input.find('\0'));

    size_t produced = 0;
    // A byte is written only when it is complete and there is room for it.
    auto put = [&](uint8_t value) {
        if (produced >= limit) return false;
        output[produced++] = value;
        return true;
    };
    // A last group of fewer than 4 characters is dropped, so 6 characters decode as the first 4.
    for (size_t pos = 0; pos + 4 <= input.size() && produced < limit; pos += 4) {
        const char* c = input.data() + pos;
        const uint8_t v0 = IndexOf(c[0]);
        if (c[1] == kPad) break;
        const uint8_t v1 = IndexOf(c[1]);
        // For "_w##" this joins 63 and 48 to 252 | 3 = 255, and the pad in the third position then
        // ends the loop.
        if (!put(static_cast<uint8_t>((v0 << 2) | (v1 >> 4)))) break;
        if (c[2] == kPad) break;
        const uint8_t v2 = IndexOf(c[2]);
        if (!put(static_cast<uint8_t>((v1 << 4) | (v2 >> 2)))) break;
        if (c[3] == kPad) break;
        if (!put(static_cast<uint8_t>((v2 << 6) | IndexOf(c[3])))) break;
    }
    return produced;
}

}  // namespace Varnock
