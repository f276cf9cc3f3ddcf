/*
 * Checks the steps behind a token list: an identifier gives a kind code, a filter decides by that
 * code whether the token is listed, and the entries are sorted by identifier. The tests use plain
 * values and share no state.
 */
#include "token/token_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Varnock::ParseTokenId;
using Varnock::TokenListEntry;

TEST(TokenListTest, KindCodeOfApplet) {
    struct Case {
        const char* id;
        int kind;
    };
    const Case cases[] = {
        {"82-00-00-00-01", 2}, {"81-00-00-00-01", 3}, {"80-00-00-00-01", 4},
        {"12-00-00-00-01", 5}, {"F3-00-00-00-01", 5},  // the F0 range counts as ordinary here
    };
    for (const Case& c : cases) EXPECT_EQ(c.kind, Varnock::AppletKindCode(ParseTokenId(c.id))) << c.id;
}

TEST(TokenListTest, FilterLetsThrough) {
    // Rows: filter; columns: kind codes 2, 3, 4, 5.
    struct Case {
        const char* name;
        int filter;
        bool listed[4];
    };
    // Filter 0 is not a full list: kind 4 shows up under filter 4 alone. Filter 1 joins kinds 2
    // and 3.
    const Case cases[] = {
        {"any leaves out Server Tokens", 0, {true, true, false, true}},
        {"Masters and GrandMasters", 1, {true, true, false, false}},
        {"GrandMasters", 2, {true, false, false, false}},
        {"Masters", 3, {false, true, false, false}},
        {"Server Tokens only", 4, {false, false, true, false}},
        {"ordinary tokens", 5, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        for (int kind = 2; kind <= 5; ++kind) {
            // Kind codes start at 2, so kind 2 reads column 0 and kind 5 column 3.
            EXPECT_EQ(c.listed[kind - 2], Varnock::ListedUnderFilter(kind, c.filter))
                << c.name << ", kind " << kind;
        }
    }
}

TEST(TokenListTest, SortedLargestIdentifierFirstAndStable) {
    const TokenListEntry master5{3, ParseTokenId("81-00-00-00-05")};
    const TokenListEntry master9{3, ParseTokenId("81-00-00-00-09")};
    const TokenListEntry grand{2, ParseTokenId("82-00-00-00-01")};
    const TokenListEntry ordinary{5, ParseTokenId("12-FF-FF-FF-FF")};
    const TokenListEntry soft{5, ParseTokenId("F0-00-00-00-00")};
    TokenListEntry twin = master5;
    twin.kind = 99;  // tells the two equal identifiers apart
    std::vector<TokenListEntry> list{ordinary, master5, soft, grand, twin, master9};
    Varnock::SortTokenList(list);
    // The order goes by the whole identifier, not by kind: soft and ordinary are both kind 5 yet
    // end up at opposite ends. The twin follows master5 in the input and must still do so here,
    // which an unstable sort would not guarantee.
    const std::vector<TokenListEntry> expected{soft, grand, master9, master5, twin, ordinary};
    EXPECT_EQ(expected, list);
}

}  // namespace
