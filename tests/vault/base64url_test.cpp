/*
 * Checks Base64 coding with the URL alphabet and '#' as padding, a string comparison that ignores
 * ASCII case, and the PIN hint. The decoder gets most of the cases because several limits act on
 * it at once: the size of the text, the caller's maximum length, the output capacity and a fixed
 * ceiling of 264 bytes. The smallest of them wins.
 */
#include "vault/base64url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/no_case.h"
#include "vault/pin_hint.h"

namespace Varnock {
namespace {

struct EncodeCase {
    const char* name;
    std::string bytes;
    const char* text;
};

// For "a", 0x61 is 01100001: the first six bits are 24, 'Y', and the last two filled up with zeros
// are 16, 'Q'. The bytes FB FF BF split into 62, 63, 62, 63, which covers both special characters.
const EncodeCase kEncodeCases[] = {
    {"empty", "", ""},
    {"one byte pads twice", "a", "YQ##"},
    {"two bytes pad once", "ab", "YWI#"},
    {"three bytes", "abc", "YWJj"},
    {"url alphabet for 62 and 63", std::string("\xFB\xFF\xBF", 3), "-_-_"},
    {"zero bytes", std::string(4, '\0'), "AAAAAA##"},
};

TEST(Base64Url, EncodeAndDecodeTable) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(Base64UrlEncode(bytes, c.bytes.size()), c.text);
        uint8_t out[kBase64UrlMaxDecoded] = {};
        const size_t n = Base64UrlDecode(out, sizeof(out), c.text, std::string(c.text).size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), c.bytes);
    }
}

struct DecodeCase {
    const char* name;
    std::string text;
    size_t max_length;
    size_t capacity;
    size_t expected;
};

// Input is read in whole groups of four, so 6 or 7 characters give 3 bytes. Output may stop inside
// a group: a capacity of 4 takes 3 bytes from the first group and 1 from the second. The 400
// characters would decode to 300 bytes without the ceiling.
const DecodeCase kDecodeCases[] = {
    {"pad in second place counts nothing", "Y###", 4, 264, 0},
    {"partial group at the end is not read", "YWJjYW", 6, 264, 3},
    {"max length cuts inside a group", "YWJjYWJj", 7, 264, 3},
    {"max length zero", "YWJj", 0, 264, 0},
    {"NUL ends the text", std::string("YWJj\0WJj", 8), 8, 264, 3},
    {"foreign characters count as 0", "+/=!", 4, 264, 3},
    {"output limit of the caller", "YWJjYWJj", 8, 4, 4},
    {"output limit inside a padded group", "YWI#", 4, 1, 1},
    {"never more than 264 bytes", std::string(400, 'A'), 400, 1000, 264},
};

TEST(Base64Url, DecodeStaysInsideItsLimits) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        // Guard bytes after the caller's capacity must stay untouched.
        std::vector<uint8_t> out(c.capacity + 8, 0xEE);
        EXPECT_EQ(Base64UrlDecode(out.data(), c.capacity, c.text, c.max_length), c.expected);
        for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
    }
}

TEST(Base64Url, DecodeReadsOnlyTheGivenText) {
    // A heap copy without terminator: AddressSanitizer catches any read past it.
    for (size_t size = 1; size <= 9; ++size) {
        std::vector<char> text(size, 'Q');
        uint8_t out[kBase64UrlMaxDecoded];
        // The maximum of 100 exceeds every size here, so the view's own size must end the read.
        // Nine characters hold two whole groups, giving 6 bytes.
        EXPECT_EQ(Base64UrlDecode(out, sizeof(out), std::string_view(text.data(), size), 100), size / 4 * 3);
    }
}

TEST(CompareNoCase, Table) {
    struct Case {
        const char* a;
        const char* b;
        // A string that is the start of the other one compares as greater, the reverse of strcmp,
        // so callers cannot assume dictionary order. The bytes C4 and E4 differ by 0x20 just as
        // letter cases do, but must not be folded.
        int expected;
    } const cases[] = {
        {"Server", "SERVER", 0}, {"ab", "abc", 1},     {"ab", "ac", -1}, {"", "", 0},
        {"a-1", "A-1", 0},       {"\xC4", "\xE4", -1},  // only ASCII letters fold
    };
    for (const Case& c : cases) EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(PinHint, FirstTwentyBitsOfTheDigest) {
    // SHA-256("1234") = 03ac674216f3e15c...; SHA-256("") = e3b0c442...
    EXPECT_EQ(ComputePinHint("1234"), 0x03ac6u);
    EXPECT_EQ(ComputePinHint(""), 0xe3b0cu);
    EXPECT_NE(ComputePinHint("abcd"), ComputePinHint("ABCD"));
    EXPECT_NE(ComputePinHint("1234"), ComputePinHint(" 1234"));
}

}  // namespace
}  // namespace Varnock
