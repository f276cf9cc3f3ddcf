/*
 * Runs link values through ParseScreenValue and compares the request field by field, together with
 * the code CheckScreenRequest gives for it. Parsing and checking are separate steps: a request
 * that fails the check still carries its parsed texts, and ScreenRequestLine can still print it.
 * The last two tests fix that printed line byte for byte, for UTF-8 names and for control bytes.
 */
#include "client/links/screen_value.h"

#include <gtest/gtest.h>

#include "vault/status.h"

namespace Varnock {
namespace {

TEST(ScreenValue, IndexAndParametersInAnyOrder) {
    struct Case {
        const char* value;
        // What CheckScreenRequest returns, 0 when accepted. Indexes 0 and 14 pass while -1 and 15
        // are refused; 10, 11 and 12 with an empty id give 123, even when a client_id is present.
        int check;
        int index;
        const char* id;
        const char* clientId;
        const char* name;
        bool duplicate;
        int tab;
    } cases[] = {
        {"3&name=Front desk&id=1000000002", 0, 3, "1000000002", "", "Front desk", false, 0},
        {"11&tab=2&id=2000000003&client_id=81-00-00-00-05&duplicate", 0, 11, "2000000003", "81-00-00-00-05",
         "", true, 2},
        {"8&id=5000000001&name=Policy&duplicate&tab=1", 0, 8, "5000000001", "", "Policy", true, 1},
        {"9&id=5000000001&name=", 0, 9, "5000000001", "", "", false, 0},
        // The first occurrence counts; "&client_id=" is not "&id=".
        {"12&client_id=FF&id=A&id=B", 0, 12, "A", "FF", "", false, 0},
        {"&name=x", 0, 0, "", "", "x", false, 0},  // no digits read as 0
        {"+4", 0, 4, "", "", "", false, 0},
        {"14&tab=-3", 0, 14, "", "", "", false, -3},
        {"15", kErrorInvalidParameter, 15, "", "", "", false, 0},
        {"-1", kErrorInvalidParameter, -1, "", "", "", false, 0},
        {"2147483648", kErrorInvalidParameter, 0, "", "", "", false, 0},
        {"-99999999999999999999&id=1", kErrorInvalidParameter, 0, "1", "", "", false, 0},
        {"1&tab=4294967296", kErrorInvalidParameter, 1, "", "", "", false, 0},
        {"10", 123, 10, "", "", "", false, 0},
        {"11&id=&tab=1", 123, 11, "", "", "", false, 1},
        {"12&client_id=1", 123, 12, "", "1", "", false, 0},
        {"9", 0, 9, "", "", "", false, 0},  // the policy screen takes an empty id
    };
    for (const Case& c : cases) {
        const ScreenRequest r = ParseScreenValue(c.value);
        EXPECT_EQ(CheckScreenRequest(r), c.check) << c.value;
        // A number too large for an int, such as 2147483648, clears numbersFit; index and tab are
        // then left uncompared and the row's values for them are fillers.
        if (r.numbersFit) {
            EXPECT_EQ(r.index, c.index) << c.value;
        }
        EXPECT_EQ(r.id, c.id) << c.value;
        EXPECT_EQ(r.clientId, c.clientId) << c.value;
        EXPECT_EQ(r.name, c.name) << c.value;
        EXPECT_EQ(r.duplicate, c.duplicate) << c.value;
        if (r.numbersFit) {
            EXPECT_EQ(r.tab, c.tab) << c.value;
        }
    }
}

TEST(ScreenValue, OutputLineKeepsUtf8Texts) {
    EXPECT_EQ(ScreenRequestLine(ParseScreenValue("3&name=K\xC3\xB6ln&id=1000000002&duplicate&tab=2")),
              "ShowScreenFromUrl: index=3, id='1000000002', name='K\xC3\xB6ln', dup=1, tab=2\n");
    EXPECT_EQ(ScreenRequestLine(ParseScreenValue("-1")),
              "ShowScreenFromUrl: index=-1, id='', name='', dup=0, tab=0\n");
}

// Each control byte becomes a four-character escape, so a newline prints as \x0a, while printable
// bytes such as ]0;x stay as they are.
TEST(ScreenValue, OutputLineEscapesControlBytesOfThePage) {
    // A page cannot end the line early nor drive the terminal.
    EXPECT_EQ(ScreenRequestLine(ParseScreenValue("3&id=1\n2&name=\x1b]0;x\a\r")),
              "ShowScreenFromUrl: index=3, id='1\\x0a2', name='\\x1b]0;x\\x07\\x0d', dup=0, tab=0\n");
}

}  // namespace
}  // namespace Varnock
