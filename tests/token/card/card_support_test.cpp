// Support routines: data objects, reference values and the PIN's one form,
// the end of a card session, and the pure helpers.
#include <gtest/gtest.h>

#include "tests/token/card_fixture.h"
#include "token/card/card_support.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;

class CardSupportTest : public CardFixture {};

// Matches the form in which the token holds a short value: "0000" becomes 30 30 30 30 FF FF FF FF.
// Longer values stay whole, so this helper does not cut a long PIN.
Bytes Padded(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    if (bytes.size() < 8) bytes.resize(8, 0xFF);
    return bytes;
}

// The 0x80 rows come out at exactly eight bytes, so "1234567890" loses its last two digits. The
// 0xA2 and 0xA5 rows are filled up to eight but keep their whole length beyond that.
TEST(ReferenceForm, PinIsAlwaysEightBytesOtherValuesAtLeastEight) {
    struct Case {
        const char* name;
        uint8_t reference;
        std::string value;
        Bytes form;
    } cases[] = {
        {"short PIN padded", 0x80, "1234", {'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long PIN cut", 0x80, "1234567890", {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"short answer padded", 0xA2, "abc", {'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long answer whole", 0xA2, "abcdefghij", Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
        {"32-byte value whole", 0xA5, std::string(32, 'x'), Bytes(32, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Varnock::ReferenceCardForm(c.reference, c.value), c.form);
    }
}

// A PIN set in any of the three ways verifies as it was typed.
TEST_F(CardSupportTest, PinThatWasSetVerifies) {
    ConnectAndSelect();
    for (const std::string& pin : std::vector<std::string>{"1234", "12345678", "1234567890ab", std::string(63, 'p')}) {
        SCOPED_TRACE(pin);
        // Each round starts from "0000" again, because the round before left its own PIN on the
        // token and ChangeCardPin has to be given the current one.
        token->SetReference(0x80, Padded("0000"));
        ASSERT_EQ(card->VerifyReference(0x80, "0000"), 0);
        ASSERT_EQ(card->ChangeCardPin("0000", pin), 0);
        EXPECT_EQ(card->VerifyReference(0x80, pin), 0);
        ASSERT_EQ(card->SetReferenceData(0x80, pin), 0);  // as personalization sets it
        EXPECT_EQ(card->VerifyReference(0x80, pin), 0);
        EXPECT_EQ(token->ReferenceValue(0x80).size(), 8u);
    }
}

TEST_F(CardSupportTest, VerifyCountsTriesAndMasksTheTrace) {
    ConnectAndSelect();
    token->SetReference(0x80, Padded("1234"), 3);
    EXPECT_EQ(card->VerifyReference(0x80, "9999"), 10);
    EXPECT_EQ(card->retries, 2);
    EXPECT_EQ(card->VerifyReference(0x80, "1234"), 0);
    EXPECT_EQ(token->TriesLeft(0x80), 3);
    // After the five header bytes both commands show eight 0x2A bytes, which is the padded length
    // and not the four digits typed.
    for (const Testkit::TraceEntry& entry : token->Trace())
        EXPECT_EQ(Bytes(entry.command.begin() + 5, entry.command.end()), Bytes(8, 0x2A));
    // An answer reference of another applet version is not the token's.
    EXPECT_EQ(card->VerifyReference(0x82, "answer"), 6);
}

TEST_F(CardSupportTest, GetDataResults) {
    ConnectAndSelect();
    token->SetDataObject(0x5FC502, {});
    // The leftover byte tells the outcomes apart: an absent object gives 2 and keeps it, a present
    // but empty one gives 0 and clears the vector.
    Bytes out = {9};
    EXPECT_EQ(card->GetData(0x5FC503, out), 2);  // absent: untouched
    EXPECT_EQ(out, Bytes{9});
    EXPECT_EQ(card->GetData(0x5FC502, out), 0);  // empty 53
    EXPECT_TRUE(out.empty());
}

TEST_F(CardSupportTest, TimeStampRoundTrip) {
    ConnectAndSelect();
    for (uint64_t stamp : {uint64_t{0}, uint64_t{1}, uint64_t{1797177600}}) {
        SCOPED_TRACE(stamp);
        ASSERT_EQ(card->PutTimeStamp(stamp), 0);
        int64_t back = -1;
        ASSERT_EQ(card->GetTimeStamp(back), 0);
        EXPECT_EQ(back, static_cast<int64_t>(stamp));
    }
    Bytes content;
    // The last stamp of the loop is still on the token, so this check depends on the order of the
    // list: 1797177600 is 0x6B1EC100.
    ASSERT_TRUE(token->DataObject(0x5FC50A, content));
    EXPECT_EQ(content, (Bytes{0x6B, 0x1E, 0xC1, 0x00}));  // big-endian, no leading zeros
}

TEST_F(CardSupportTest, WritingTheStoredIdentifierEmptiesTheCache) {
    ConnectAndSelect();
    token->SetDataObject(0x5FC501, {0x12, 0, 0, 0, 0x42});
    EXPECT_EQ(card->GetStoredId(), Id(0x12, 0x42));
    // The write fails, yet the cached identifier has to go with it. The object is then changed
    // directly on the token, so a cache that outlived the failed write would still answer 0x42
    // instead of 0x44.
    token->FailCommand(1, 0x6A84);
    EXPECT_EQ(card->PutData(0x5FC501, {0x12, 0, 0, 0, 0x43}), 8);
    token->SetDataObject(0x5FC501, {0x12, 0, 0, 0, 0x44});
    EXPECT_EQ(card->GetStoredId(), Id(0x12, 0x44));
}

TEST_F(CardSupportTest, EndSessionLeavesNoTransactionAndNoCard) {
    ConnectAndSelect();
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    // Two begins without an end: one EndSession has to bring depth to 0 and give back every
    // handle.
    card->BeginTransaction();
    card->BeginTransaction();
    EXPECT_EQ(card->EndSession(), 0);
    EXPECT_EQ(card->depth, 0);
    EXPECT_EQ(card->card, 0u);
    EXPECT_EQ(card->channel, Varnock::kChannelNone);
    EXPECT_EQ(service->OpenHandles(), 0);
}

// Length and variety both count: "aB1!" has four kinds of character but is too short, and
// "abcdefg1" has eight characters but only two kinds. The explicit length of 9 keeps the embedded
// zero byte in the string, and that row is refused.
TEST(Passphrase, StrengthRule) {
    struct Case {
        std::string text;
        bool strong;
    } cases[] = {
        {"abcdefAg1", true}, {"abcdefg1", false}, {"aB1!", false}, {"abcdEF12", true},
        {"abc!EFGH", true},  {std::string("aB1\0xxxxx", 9), false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Varnock::IsStrongPassphrase(c.text), c.strong);
    }
}

// A given name that is merely the identifier's text counts as no name: "Maths" then keeps its
// flags 1 as well, and the given flags 5 are dropped. Only an empty entry takes the text, and a
// real name replaces name and flags together.
TEST(Groups, MergeKeepsANameOverTheIdentifierText) {
    const Varnock::TokenId g = Id(0, 0x20);
    struct Case {
        const char* name;
        std::string existing;
        Varnock::TokenGroup given;
        bool found;
        std::string name_after;
        uint8_t flags_after;
    } cases[] = {
        {"named entry kept", "Maths", {g, "00-00-00-00-20", 5}, true, "Maths", 1},
        {"empty entry takes the text", "", {g, "00-00-00-00-20", 5}, true, "00-00-00-00-20", 5},
        {"real name replaces", "Maths", {g, "Physics", 0}, true, "Physics", 0},
        {"other identifier", "Maths", {Id(0, 0x21), "Art", 0}, false, "Maths", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Varnock::TokenGroup> groups = {{g, c.existing, 1}};
        EXPECT_EQ(Varnock::MergeGroup(c.given, groups), c.found);
        EXPECT_EQ(groups[0].name, c.name_after);
        EXPECT_EQ(groups[0].flags, c.flags_after);
    }
}

// Names compare as unsigned bytes, so C3 A9 sorts after "b", and "a" comes before the longer "ab".
// The two entries named "a" keep their order, 3 before 5.
TEST(Groups, SortByBytesThenLengthStable) {
    std::vector<Varnock::TokenGroup> groups = {
        {Id(0, 1), "b", 1}, {Id(0, 2), "ab", 1}, {Id(0, 3), "a", 1}, {Id(0, 4), "\xC3\xA9", 1}, {Id(0, 5), "a", 1}};
    Varnock::SortGroupsByName(groups);
    std::vector<uint32_t> order;
    for (const auto& group : groups) order.push_back(group.id.bytes[4]);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 2, 1, 4}));
    EXPECT_TRUE(Varnock::HasGroup(groups, Id(0, 4)));
    EXPECT_FALSE(Varnock::HasGroup(groups, Id(0, 6)));
}

TEST(Conversions, DaysAndChannelKeyIdentifiers) {
    // Noon shows that the time of day is dropped: 129600 goes back to midnight at 86400, and two
    // days more give 259200.
    const std::time_t noonOfDay2 = 86400 + 12 * 3600;
    EXPECT_EQ(Varnock::DaysFromToday(0, noonOfDay2), 86400);
    EXPECT_EQ(Varnock::DaysFromToday(2, noonOfDay2), 259200);
    struct Case {
        int mode;
        Varnock::TokenId id;
    } cases[] = {
        {1, Varnock::TokenId{}},
        {2, Id(0, 4)},
        {5, Id(0, 7)},
        {7, Id(0, 9)},
        {0, Id(0, 0)},
        {8, Id(0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Varnock::ChannelKeyIdentifier(c.mode), c.id) << c.mode;
}

}  // namespace
}  // namespace TokenTests
