/*
 * Checks that EscapeControlBytes writes control bytes as visible \x escapes and leaves other text
 * as it is, with UTF-8 characters judged whole.
 */
#include "platform/output_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace Platform {
namespace {

TEST(OutputEscape, ControlBytesBecomeHexEscapesAndTheRestStays) {
    using namespace std::string_literals;
    // The inputs are std::string so that the s literal keeps its NUL byte. Literals are split
    // before "31m" because a \x escape would swallow the digits that follow. Bytes 0x80 to 0x9f
    // count as controls unless they lie inside a complete character: 0x9f in ed 9f bf stays, while
    // 0x9b after a lone e2 is escaped.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "Tools 2", "Tools 2"},
        {"empty", "", ""},
        {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"new line and return", "x\ny\rz", "x\\x0ay\\x0dz"},
        {"nul", "a\0b"s, "a\\x00b"},
        {"tab and bell", "\t\a", "\\x09\\x07"},
        {"delete", "a\x7f", "a\\x7f"},
        {"C1 control in UTF-8",
         "a\xc2\x9b"
         "31m",
         "a\\xc2\\x9b31m"},
        {"C1 first and last", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"other UTF-8 kept", "K\xc3\xb6ln \xc2\xa0\xe2\x82\xac", "K\xc3\xb6ln \xc2\xa0\xe2\x82\xac"},
        {"lone lead byte at the end", "a\xc2", "a\xc2"},
        {"raw C1 byte", "a\x9b"
                        "31m",
         "a\\x9b31m"},
        {"raw C1 first and last", "\x80\x9f", "\\x80\\x9f"},
        {"C1 byte after a cut sequence", "\xe2\x9b", "\xe2\\x9b"},
        {"stray continuation above C1 kept", "\xa0", "\xa0"},
        {"C1 byte inside a character kept", "\xe2\x82\xac\xed\x9f\xbf", "\xe2\x82\xac\xed\x9f\xbf"},
        {"overlong form is no character", "\xe0\x80\x80", "\xe0\\x80\\x80"},
        {"backslash kept", "a\\x1b", "a\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace Platform
