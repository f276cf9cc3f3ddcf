/*
 * Checks the rules for typed PIV keys without a dialog or a token. Hexadecimal text becomes bytes
 * in a buffer of fixed size, a separate test tells whether text is hexadecimal, and the two key
 * checks add the allowed lengths and the captions shown on refusal. The tests go from the parser
 * to the complete checks, each through a table whose row name is printed on failure. Length is
 * judged before value, which is why an empty key is reported as a wrong length.
 */
#include "client/certificates/piv_key_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Varnock::ParseHexKey;

TEST(PivKeyRules, ParseHexKey) {
    struct Case {
        const char* name;
        const char* text;
        size_t max;
        std::vector<uint8_t> bytes;  // `max` bytes, the zero fill included
        // Bytes that came from the text, without the zero fill: "0aB1fF" into 4 bytes writes 3,
        // and the fourth is 0x00.
        size_t written;
    } cases[] = {
        {"pairs, mixed case", "0aB1fF", 4, {0x0A, 0xB1, 0xFF, 0x00}, 3},
        {"7 characters: a 0 is appended, 4 bytes", "1234567", 4, {0x12, 0x34, 0x56, 0x70}, 4},
        {"9 characters give 5 bytes", "123456789", 6, {0x12, 0x34, 0x56, 0x78, 0x90, 0x00}, 5},
        {"one character", "f", 2, {0xF0, 0x00}, 1},
        {"empty: all zero", "", 3, {0, 0, 0}, 0},
        {"cut at the maximum", "11223344", 2, {0x11, 0x22}, 2},
    };
    for (const Case& c : cases) {
        // Filled with 0xEE so that a byte the parser leaves untouched shows up; the zeros expected
        // after the text must be written by the parser itself.
        std::vector<uint8_t> out(c.max, 0xEE);
        EXPECT_EQ(c.written, ParseHexKey(c.text, out.data(), c.max)) << c.name;
        EXPECT_EQ(c.bytes, out) << c.name;
    }
}

TEST(PivKeyRules, IsHexText) {
    // Empty text passes as hexadecimal, so refusing an empty key is left to the length check.
    EXPECT_TRUE(Varnock::IsHexText(""));
    EXPECT_TRUE(Varnock::IsHexText("0123456789abcdefABCDEF"));
    // The last text is one accented letter as two UTF-8 bytes, both outside ASCII.
    for (const char* text : {"0g", "12 34", "ab-cd", "\xC3\xA9"})
        EXPECT_FALSE(Varnock::IsHexText(text)) << text;
}

TEST(PivKeyRules, TypedKeys) {
    const std::string key48 = "0102030405060708aAbBcCdDeEfF101112131415161718Ff";
    struct Case {
        const char* name;
        bool unblock;
        std::string text;
        const wchar_t* caption;  // nullptr: accepted
        // Compared for accepted keys; the 0 in the refused rows is a filler.
        size_t bytes;
    } cases[] = {
        {"48 characters, any case", false, key48, nullptr, 24},
        {"empty key: length, not value", false, "", L"Invalid Key Length", 0},
        {"47 characters", false, key48.substr(1), L"Invalid Key Length", 0},
        {"49 characters", false, key48 + "0", L"Invalid Key Length", 0},
        {"a blank inside", false, key48.substr(0, 47) + " ", L"Invalid Key Value", 0},
        {"unblock key of 8 characters", true, "0011AaBb", nullptr, 4},
        {"unblock key of 16 characters", true, "0011223344556677", nullptr, 8},
        {"unblock key of 7 characters: 4 bytes", true, "1234567", nullptr, 4},
        {"unblock key of 9 characters: 5 bytes", true, "123456789", nullptr, 5},
        {"unblock key of 6 characters", true, "123456", L"Invalid PUK Length", 0},
        {"unblock key of 18 characters", true, "112233445566778899", L"Invalid PUK Length", 0},
        {"unblock key far too long", true, std::string(40, 'a'), L"Invalid PUK Length", 0},
        {"empty unblock key", true, "", L"Invalid PUK Length", 0},
        {"unblock key not hexadecimal", true, "1234567z", L"Invalid PUK Value", 0},
    };
    for (const Case& c : cases) {
        const Varnock::KeyCheck check =
            c.unblock ? Varnock::CheckUnblockKey(c.text) : Varnock::CheckManagementKey(c.text);
        EXPECT_EQ(c.caption == nullptr, check.ok) << c.name;
        if (c.caption) {
            EXPECT_EQ(c.caption, check.caption) << c.name;
            // The wording of the message is left open, but a refusal must have one.
            EXPECT_FALSE(check.text.empty()) << c.name;
        } else {
            EXPECT_EQ(c.bytes, check.key.size()) << c.name;
        }
    }
    const Varnock::KeyCheck key = Varnock::CheckManagementKey(key48);
    // Characters 16 and 17 of key48 are "aA", which make byte 8; the closing "Ff" makes byte 23,
    // the last of 24.
    EXPECT_EQ(0xAA, key.key[8]);
    EXPECT_EQ(0xFF, key.key[23]);
}

}  // namespace
