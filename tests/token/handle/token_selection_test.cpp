/*
 * Checks how tokens are found among several readers and how a handle changes its selection.
 * Enumeration filters by kind and sorts, and selection by kind takes the first entry of that same
 * order. Selection by identifier has three outcomes to tell apart: found, not found (which clears
 * the old selection) and refused because a session is open (which keeps it). The last test covers
 * the counter through which a caller learns of reader changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/token/handle_fixture.h"
#include "token/handle/token_handle.h"

namespace {

using Varnock::FormatTokenId;
using Varnock::ParseTokenId;

class TokenSelectionTest : public TokenTests::HandleFixture {
protected:
    // Readers in this order: empty, ordinary 07, Master 05, Server Token,
    // a card without the applet, Master 09, GrandMaster, a busy token, a
    // soft-token kind byte, an applet too old to use.
    void PlugMixedReaders() {
        PlugEmptyReader();
        Plug("12-00-00-00-07");
        Plug("81-00-00-00-05");
        Plug("80-00-00-00-01");
        Plug("12-00-00-00-33").SetSelectReply({0x6F, 0x00});  // answers SELECT, but not as the applet
        Plug("81-00-00-00-09");
        Plug("82-00-00-00-01");
        Plug("12-00-00-00-99");
        // The index is that of the token plugged in just above, so this line has to follow its
        // Plug directly.
        service->SetBusy(static_cast<int>(tokens.size()) - 1, true);
        Plug("F3-00-00-00-02");
        Plug("12-00-00-00-44", 95);
    }

    // Turns each entry into its kind and identifier, as in "5 F3-00-00-00-02", so a whole list can
    // be compared in one step and a difference is readable.
    static std::vector<std::string> Texts(const std::vector<Varnock::TokenListEntry>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list)
            out.push_back(std::to_string(entry.kind) + " " + FormatTokenId(entry.id));
        return out;
    }
};

TEST_F(TokenSelectionTest, EnumerationFiltersAndSorts) {
    PlugMixedReaders();
    struct Case {
        const char* name;
        int filter;
        std::vector<std::string> listed;
    };
    // The busy token, the card that does not answer as the applet and the applet of version 95
    // appear in no row. The entries run from the highest identifier to the lowest, which here is
    // also the reverse of the order in which they were plugged in.
    const Case cases[] = {
        {"any kind but Server Tokens",
         0,
         {"5 F3-00-00-00-02", "2 82-00-00-00-01", "3 81-00-00-00-09", "3 81-00-00-00-05",
          "5 12-00-00-00-07"}},
        {"Masters and GrandMasters", 1, {"2 82-00-00-00-01", "3 81-00-00-00-09", "3 81-00-00-00-05"}},
        {"GrandMasters", 2, {"2 82-00-00-00-01"}},
        {"Masters", 3, {"3 81-00-00-00-09", "3 81-00-00-00-05"}},
        {"Server Tokens", 4, {"4 80-00-00-00-01"}},
        {"ordinary, with the F0 range", 5, {"5 F3-00-00-00-02", "5 12-00-00-00-07"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.listed, Texts(Varnock::EnumerateTokens(c.filter))) << c.name;

    // The list starts with an entry of kind 9. It must be gone afterwards, so this overload
    // replaces the contents and does not append.
    std::vector<Varnock::TokenListEntry> filled{{9, {}}};
    Varnock::EnumerateTokens(filled, 4);
    EXPECT_EQ(std::vector<std::string>{"4 80-00-00-00-01"}, Texts(filled));
}

// With no reader the two ways of selecting fail with different codes: 254 by kind and -2 by
// identifier.
TEST_F(TokenSelectionTest, NoReaderListsNothing) {
    EXPECT_TRUE(Varnock::EnumerateTokens(0).empty());
    EXPECT_EQ(254, Handle().SelectFirstOfKind(0));
    EXPECT_EQ(-2, Handle().SelectById(ParseTokenId("12-00-00-00-07")));
}

TEST_F(TokenSelectionTest, SelectByKindTakesTheFirstInListOrder) {
    PlugMixedReaders();
    struct Case {
        int filter;
        const char* selected;
    };
    // Filters 0 and 5 both give the F3 token, since it sorts before 12-00-00-00-07 and counts as
    // kind 5.
    const Case cases[] = {{0, "F3-00-00-00-02"},
                          {1, "82-00-00-00-01"},
                          {3, "81-00-00-00-09"},
                          {4, "80-00-00-00-01"},
                          {5, "F3-00-00-00-02"}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, Handle().SelectFirstOfKind(c.filter, 0)) << c.filter;
        EXPECT_EQ(c.selected, FormatTokenId(Handle().GetInfo(0).appletId)) << c.filter;
    }
}

// A search that finds nothing does not fall back to the earlier token: the handle loses its
// selection.
TEST_F(TokenSelectionTest, NoneOfTheKindLeavesTheNullIdentifier) {
    Plug("12-00-00-00-07");
    ASSERT_EQ(0, Handle().SelectFirstOfKind(0));
    EXPECT_EQ(254, Handle().SelectFirstOfKind(1));
    EXPECT_EQ("00-00-00-00-00", FormatTokenId(Handle().GetInfo(0).appletId));
}

TEST_F(TokenSelectionTest, SelectByIdentifier) {
    // The stored identifier ends in 70 while the applet reports 07. Selection goes by the applet's
    // identifier, and GetInfo returns both.
    Plug("12-00-00-00-07").SetDataObject(Varnock::kTagStoredId, {0x12, 0, 0, 0, 0x70});
    Plug("81-00-00-00-05", 111);
    Varnock::Token& token = Handle();

    ASSERT_EQ(0, token.SelectById(ParseTokenId("81-00-00-00-05")));
    Varnock::TokenInfo info = token.GetInfo(0);
    EXPECT_EQ(3, info.kind);
    EXPECT_EQ(111, info.version);

    ASSERT_EQ(0, token.SelectById(ParseTokenId("12-00-00-00-07")));
    info = token.GetInfo(0);
    EXPECT_EQ("12-00-00-00-07", FormatTokenId(info.appletId));
    EXPECT_EQ("12-00-00-00-70", FormatTokenId(info.storedId))
        << "a duplicate keeps another stored identifier";

    // A failed selection clears the previous one. The security level is then 0, whereas a handle
    // that never selected anything reports 1.
    EXPECT_EQ(-2, token.SelectById(ParseTokenId("12-00-00-00-08")));
    info = token.GetInfo(0);
    EXPECT_EQ("00-00-00-00-00", FormatTokenId(info.appletId));
    EXPECT_EQ(7, info.kind);
    EXPECT_EQ(0, info.securityLevel);
}

// Selecting the identifier already selected succeeds without the card, so a result of 0 here does
// not prove that the token is still plugged in.
TEST_F(TokenSelectionTest, SameIdentifierNeedsNoToken) {
    Plug("12-00-00-00-07");
    ASSERT_EQ(0, Handle().SelectById(ParseTokenId("12-00-00-00-07")));
    service->RemoveCard(0);
    EXPECT_EQ(0, Handle().SelectById(ParseTokenId("12-00-00-00-07")));
}

TEST_F(TokenSelectionTest, OpenSessionRefusesAnotherSelection) {
    Plug("12-00-00-00-07");
    Plug("12-00-00-00-08");
    ASSERT_EQ(0, Handle().SelectById(ParseTokenId("12-00-00-00-07")));
    // The session stays open to the end of the test, so both selections below meet it. They give
    // -3 and, unlike a token that was not found, leave the current selection in place.
    Varnock::TokenSession session(Handle(), 0);
    ASSERT_EQ(0, session.Result());
    EXPECT_EQ(-3, Handle().SelectById(ParseTokenId("12-00-00-00-08")));
    EXPECT_EQ(-3, Handle().SelectFirstOfKind(0));
    EXPECT_EQ("12-00-00-00-07", FormatTokenId(Handle().GetInfo(0).appletId));
}

TEST_F(TokenSelectionTest, ReaderChangesAreNoticed) {
    Plug("12-00-00-00-07");
    Varnock::Token& token = Handle();
    // The caller keeps this counter between waits. A wait that reports a change brings it up to
    // date, which is why an immediate second wait reports nothing.
    int32_t counter = 0;
    EXPECT_TRUE(token.WaitForReaderChange(&counter, 0)) << "the first wait reports";
    EXPECT_FALSE(token.WaitForReaderChange(&counter, 0));

    Plug("81-00-00-00-05");
    EXPECT_TRUE(token.WaitForReaderChange(&counter, 0)) << "a token plugged in";
    EXPECT_FALSE(token.WaitForReaderChange(&counter, 0));

    // RemoveCard empties the reader but leaves it present, while RemoveReader below takes the
    // reader itself away. The second is reported and the first is not.
    service->RemoveCard(0);
    EXPECT_FALSE(token.WaitForReaderChange(&counter, 0)) << "a change inside a present reader is absorbed";

    service->RemoveReader(1);
    EXPECT_TRUE(token.WaitForReaderChange(&counter, 0)) << "a token pulled out";

    // A counter one behind stands for a caller that missed a change. The wait reports at once,
    // without a new event, and moves the value up to the current one.
    int32_t stale = counter - 1;
    EXPECT_TRUE(token.WaitForReaderChange(stale, 0)) << "a caller behind learns it on the next wait";
    EXPECT_EQ(counter, stale);
}

}  // namespace
