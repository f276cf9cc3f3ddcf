/*
 * Checks five-byte token identifiers: reading and writing them as hex text, sorting them into
 * kinds, converting them to and from a number, ordering them and finding them in a group list.
 * Several later tests build their identifiers with ParseTokenId, so when the parse test fails,
 * failures further down may have the same cause. The tests share no state.
 */
#include "token/token_id.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using Varnock::TokenId;

TEST(TokenIdTest, ParseReadsPairsSkippingSeparators) {
    struct Case {
        const char* name;
        const char* text;
        TokenId expected;
    };
    const TokenId id{{0x81, 0x00, 0x01, 0x02, 0x03}};
    // Pairs fill the bytes from the left and missing ones become 00, so "81-00" and the empty text
    // give zeros in the rest. A default TokenId is all FF instead, which is why the last row can
    // compare with TokenId{}. Reading ends after five pairs, so even the "zz" behind them does no
    // harm.
    const Case cases[] = {
        {"hyphens", "81-00-01-02-03", id},
        {"no separators", "8100010203", id},
        {"colons", "81:00:01:02:03", id},
        {"blanks", "81 00 01 02 03", id},
        {"mixed and doubled separators", " 81--00: 01 0203", id},
        {"characters after the fifth pair ignored", "81-00-01-02-03-04-zz", id},
        {"lower case", "ab-cd-ef-0a-1f", TokenId{{0xAB, 0xCD, 0xEF, 0x0A, 0x1F}}},
        {"upper case", "AB-CD-EF-0A-1F", TokenId{{0xAB, 0xCD, 0xEF, 0x0A, 0x1F}}},
        {"two pairs", "81-00", TokenId{{0x81, 0, 0, 0, 0}}},
        {"eight digits fill four bytes", "12345678", TokenId{{0x12, 0x34, 0x56, 0x78, 0}}},
        {"odd last digit dropped", "81-0", TokenId{{0x81, 0, 0, 0, 0}}},
        {"empty", "", TokenId{{0, 0, 0, 0, 0}}},
        {"all FF", "FF-FF-FF-FF-FF", TokenId{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Varnock::ParseTokenId(c.text)) << c.name;
    }
}

TEST(TokenIdTest, FormatOfParseGivesUpperCaseText) {
    for (const char* text : {"81-00-01-02-03", "f3-a0-0b-ff-10", "00-00-00-00-00", "ff-ff-ff-ff-ff"}) {
        std::string upper(text);
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(upper, Varnock::FormatTokenId(Varnock::ParseTokenId(text))) << text;
    }
}

TEST(TokenIdTest, ClassifyByKindByteAndNullIdentifiers) {
    struct Case {
        const char* text;
        Varnock::TokenKind kind;
        bool null;
    };
    // The null check wins over the first byte: all FF is kind none, while FF-FF-FF-FF-FE falls in
    // the F0 range. A zero first byte alone does not make an identifier null, as 00-00-00-00-09
    // shows, and 80 with a zero serial is still a Server Token. EF is the last first byte below
    // the F0 range.
    const Case cases[] = {
        {"82-00-00-00-01", Varnock::kTokenKindGrandMaster, false},
        {"81-12-34-56-78", Varnock::kTokenKindMaster, false},
        {"80-00-00-00-00", Varnock::kTokenKindServerToken, false},
        {"F3-00-00-00-01", Varnock::kTokenKindF0Range, false},
        {"FF-FF-FF-FF-FE", Varnock::kTokenKindF0Range, false},
        {"00-00-00-00-00", Varnock::kTokenKindNone, true},
        {"FF-FF-FF-FF-FF", Varnock::kTokenKindNone, true},
        {"12-00-00-00-01", Varnock::kTokenKindOrdinary, false},
        {"00-00-00-00-09", Varnock::kTokenKindOrdinary, false},
        {"EF-FF-FF-FF-FF", Varnock::kTokenKindOrdinary, false},
    };
    for (const Case& c : cases) {
        const TokenId id = Varnock::ParseTokenId(c.text);
        EXPECT_EQ(c.kind, Varnock::ClassifyTokenId(id)) << c.text;
        EXPECT_EQ(c.null, Varnock::IsNullTokenId(id)) << c.text;
    }
    EXPECT_TRUE(Varnock::IsNullTokenId(TokenId{})) << "an identifier never set is null";
}

TEST(TokenIdTest, KindMatchesIsSymmetric) {
    struct Case {
        int kind, filter;
        bool matches;
    };
    // In these rows 0 matches whatever it is paired with, 1 matches 1, 2 and 3, and other values
    // match just themselves. So 2 and 3 both match 1 but not each other.
    const Case cases[] = {
        {5, 1, false}, {3, 1, true},  {2, 1, true},  {1, 2, true}, {4, 0, true}, {0, 7, true},
        {2, 3, false}, {4, 1, false}, {6, 5, false}, {5, 5, true}, {1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, Varnock::KindMatches(c.kind, c.filter)) << c.kind << " / " << c.filter;
        EXPECT_EQ(c.matches, Varnock::KindMatches(c.filter, c.kind)) << c.filter << " / " << c.kind;
    }
}

TEST(TokenIdTest, NumberFormAndOrder) {
    // The serial is stored most significant byte first behind the kind byte, so 0x01020304 with
    // kind byte 81 reads 81-01-02-03-04. The number form keeps that order, with the kind byte in
    // bits 32 to 39.
    const TokenId master = Varnock::MakeTokenId(0x01020304u, Varnock::kKindByteMaster);
    EXPECT_EQ("81-01-02-03-04", Varnock::FormatTokenId(master));
    EXPECT_EQ(0x8101020304ull, Varnock::TokenIdToKey(master));
    EXPECT_EQ(master, Varnock::MakeTokenId(uint64_t{0x8101020304}));
    EXPECT_EQ(Varnock::kEveryoneGroupId, Varnock::MakeTokenId(uint64_t{9}));
    EXPECT_TRUE(Varnock::IsNullTokenId(Varnock::MakeTokenId(uint64_t{0})));

    // Consecutive identifiers: adding to the number form carries across serial bytes.
    const TokenId a = Varnock::ParseTokenId("81-00-00-00-FF");
    // 0x81000000FF + 1 = 0x8100000100, which reads 81-00-00-01-00.
    const TokenId b = Varnock::MakeTokenId(Varnock::TokenIdToKey(a) + 1);
    EXPECT_EQ("81-00-00-01-00", Varnock::FormatTokenId(b));
    EXPECT_LT(a, b);
    // The first byte decides before the serial does, so the largest serial under 80 still sorts
    // below the smallest under 81.
    EXPECT_LT(Varnock::ParseTokenId("80-FF-FF-FF-FF"), Varnock::ParseTokenId("81-00-00-00-00"));
    EXPECT_NE(a, b);
}

TEST(TokenIdTest, FindGroupGivesFirstIndex) {
    const TokenId g1 = Varnock::ParseTokenId("00-00-00-00-09");
    const TokenId g2 = Varnock::ParseTokenId("00-00-00-01-00");
    // g1 stands at index 1 and again at index 2, so the search must stop at the first match. An
    // identifier that is not in the list, or an empty list, gives -1.
    const std::vector<Varnock::TokenGroup> groups = {{g2, "B", 1}, {g1, "Everyone", 1}, {g1, "again", 0}};
    EXPECT_EQ(-1, Varnock::FindGroup({}, g1));
    EXPECT_EQ(1, Varnock::FindGroup(groups, g1));
    EXPECT_EQ(0, Varnock::FindGroup(groups, g2));
    EXPECT_EQ(-1, Varnock::FindGroup(groups, Varnock::ParseTokenId("00-00-00-00-0A")));
    EXPECT_EQ(1, Varnock::TokenGroup{}.flags);
}

}  // namespace
