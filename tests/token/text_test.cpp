/*
 * Checks the text helpers with tables of cases: conversion between UTF-8 and wide strings in both
 * directions, and the replacement of two fixed English phrases by configurable terms. One loop
 * walks each table and prints the case name when a check fails. The conversion tests share no
 * state, while the term tests write two global strings before the calls they check, so their
 * fixture empties both afterwards.
 */
#include "token/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, Utf8ToWideDecodesOrGivesTilde) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // Decoding is all or nothing: one bad sequence anywhere turns the whole result into a single
    // tilde, so "abc\xFF" gives "~" and not "abc~". The NUL row passes explicit lengths because a
    // plain literal would end after the 'a'.
    const Case cases[] = {
        {"empty", "", L""},
        {"ascii", "USB token", L"USB token"},
        {"two-byte", "caf\xC3\xA9", L"caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC 5", L"\u20AC 5"},
        {"four-byte", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"embedded NUL kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"lone FF", "\xFF", L"~"},
        {"valid text then FF", "abc\xFF", L"~"},
        {"stray continuation byte", "a\x80", L"~"},
        {"truncated two-byte", "ab\xC3", L"~"},
        {"truncated four-byte", "\xF0\x9F\x98", L"~"},
        {"overlong slash", "\xC0\xAF", L"~"},
        {"overlong three-byte", "\xE0\x80\xAF", L"~"},
        {"surrogate", "\xED\xA0\x80", L"~"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"~"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", L"~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide, Varnock::Utf8ToWide(c.utf8)) << c.name;
    }
}

TEST(TextTest, WideToUtf8EncodesAndReplacesNonCharacters) {
    struct Case {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    // Encoding replaces just the bad element: 'x' before a lone 0xD800 survives, and EF BF BD, the
    // UTF-8 form of U+FFFD, follows it. The pair row works out as 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The value 0x110000 needs a wchar_t of more than 16 bits.
    const Case cases[] = {
        {"empty", L"", ""},
        {"mixed widths", L"a\u00E9\u20AC\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"UTF-16 pair joined", std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone surrogate", std::wstring{L'x', 0xD800}, "x\xEF\xBF\xBD"},
        {"beyond Unicode", std::wstring{static_cast<wchar_t>(0x110000)}, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf8, Varnock::WideToUtf8(c.wide)) << c.name;
        // The pointer overload gets no length and ends at the first NUL, so a row with an embedded
        // NUL would make the two overloads differ.
        EXPECT_EQ(c.utf8, Varnock::WideToUtf8(c.wide.c_str())) << c.name;
    }
    EXPECT_EQ("", Varnock::WideToUtf8(nullptr));
    const std::wstring text = L"Schl\u00FCssel \U0001F511";
    EXPECT_EQ(text, Varnock::Utf8ToWide(Varnock::WideToUtf8(text)));
}

class TokenTermsTest : public ::testing::Test {
protected:
    void TearDown() override { SetTerms("", ""); }
    static void SetTerms(const char* token, const char* securityToken) {
        Varnock::UsbTokenTerm = token;
        Varnock::UsbSecurityTokenTerm = securityToken;
    }
};

TEST_F(TokenTermsTest, ReplacesBothPhrases) {
    struct Case {
        const char* name;
        const char* token;
        const char* securityToken;
        const char* text;
        const char* expected;
    };
    // Both terms must be set before either phrase is replaced; one empty term switches off both.
    // Replaced text is not searched again, otherwise "USB token Z" would grow to "USB token Z Z".
    const Case cases[] = {
        {"terms not set", "", "", "Insert your USB token.", "Insert your USB token."},
        {"first term empty", "", "Key", "a USB token, a USB security token",
         "a USB token, a USB security token"},
        {"second term empty", "Key", "", "a USB token, a USB security token",
         "a USB token, a USB security token"},
        {"both phrases, every occurrence", "Key", "Secure Key", "USB token, USB security token and USB token",
         "Key, Secure Key and Key"},
        {"plural keeps its s", "Key", "Secure Key", "Two USB tokens", "Two Keys"},
        {"case-sensitive", "Key", "Secure Key", "usb token", "usb token"},
        {"no phrase", "Key", "Secure Key", "Nothing here", "Nothing here"},
        {"terms containing their phrase are not expanded again", "USB token Z", "my USB security token",
         "USB token / USB security token / USB token", "USB token Z / my USB security token / USB token Z"},
        {"UTF-8 terms", "Cl\xC3\xA9", "Cl\xC3\xA9 s\xC3\xBBre", "USB security token?",
         "Cl\xC3\xA9 s\xC3\xBBre?"},
    };
    for (const Case& c : cases) {
        SetTerms(c.token, c.securityToken);
        EXPECT_EQ(c.expected, Varnock::ApplyTokenTerms(c.text)) << c.name;
        // Converting both sides holds the wide form to the same rows. This needs valid UTF-8 in
        // the table, since bad bytes would turn both sides into a tilde and hide a difference.
        EXPECT_EQ(Varnock::Utf8ToWide(c.expected), Varnock::ApplyTokenTermsW(Varnock::Utf8ToWide(c.text)))
            << c.name;
    }
}

TEST_F(TokenTermsTest, WideFormKeepsOtherText) {
    SetTerms("Key", "Secure Key");
    EXPECT_EQ(L"\u00DCber Key \u2014 ok", Varnock::ApplyTokenTermsW(L"\u00DCber USB token \u2014 ok"));
    EXPECT_EQ(L"", Varnock::ApplyTokenTermsW(nullptr));
}

}  // namespace
