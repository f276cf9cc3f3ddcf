// Personalization in its fixed order, what a failed step leaves behind, and
// the user's own group names.
#include <gtest/gtest.h>

#include "tests/token/feature_fixture.h"
#include "token/card/card_support.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Headers = std::vector<std::string>;

class PersonalizationTest : public FeatureFixture {
protected:
    // The answers have three characters, which CheckPersonalization refuses with 5, yet
    // Personalize returns 0 for them: the length rule for answers is a separate step, not applied
    // at this level.
    int PersonalizeAll() {
        return card->Personalize(false, "Secret12", "Ann Example", "Q1", "cat", "Q2", "dog", "Q3", "owl");
    }
    // "(absent)" keeps a missing object apart from one that exists without content, which reads as
    // an empty string.
    std::string Object(uint32_t tag) {
        Bytes content;
        if (!token->DataObject(tag, content)) return "(absent)";
        return std::string(content.begin(), content.end());
    }
};

// The stored form of a short PIN or answer, filled with FF up to 8 bytes: "cat" becomes 63 61 74
// and five FF. Longer text is not cut here.
Bytes Padded(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.resize(std::max<size_t>(out.size(), 8), 0xFF);
    return out;
}

TEST_F(PersonalizationTest, WritesEverythingInOrderPerVersion) {
    struct Case {
        int version;
        Headers sent;
    };
    // After the read of the management info come nine writes: PIN, time stamp, then each question
    // before its answer, and the description last. From 112 on the answers go to references A2 to
    // A4, below that to 82 to 84.
    const Case cases[] = {
        {111,
         {"CB 3F FF", "24 FF 80", "DB 3F FF", "DB 3F FF", "24 FF 82", "DB 3F FF", "24 FF 83", "DB 3F FF",
          "24 FF 84", "DB 3F FF"}},
        {112,
         {"CB 3F FF", "24 FF 80", "DB 3F FF", "DB 3F FF", "24 FF A2", "DB 3F FF", "24 FF A3", "DB 3F FF",
          "24 FF A4", "DB 3F FF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        UseToken(c.version);
        UnlockWithPin();
        Varnock::ManagementInfo info;
        info.pinStampOffsetDays = 30;
        token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
        ASSERT_EQ(PersonalizeAll(), 0);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(token->ReferenceValue(0x80), Padded("Secret12"));
        const uint8_t first = c.version >= 112 ? 0xA2 : 0x82;
        EXPECT_EQ(token->ReferenceValue(first), Padded("cat"));
        EXPECT_EQ(token->ReferenceValue(first + 2), Padded("owl"));
        EXPECT_EQ(Object(0x5FC503), "Q1");
        EXPECT_EQ(Object(0x5FC505), "Q3");
        EXPECT_EQ(Object(0x5FC502), "Ann Example");
        int64_t stamp = 0;
        ASSERT_EQ(card->GetTimeStamp(stamp), 0);
        EXPECT_EQ(stamp, Varnock::DaysFromToday(30));
    }
}

TEST_F(PersonalizationTest, OptionalPartsAndTheStrongPinRule) {
    UseToken(114);
    UnlockWithPin();
    // PIN only, questions skipped: the PIN and a zero time stamp, nothing else.
    ASSERT_EQ(card->Personalize(true, "Secret12", "", "", "", "", "", "", ""), 0);
    EXPECT_EQ(Sent(), (Headers{"CB 3F FF", "24 FF 80", "DB 3F FF"}));
    // A zero time stamp is an object without content, so it reads as an empty string, while the
    // description was never written.
    EXPECT_EQ(Object(0x5FC50A), "");
    EXPECT_EQ(Object(0x5FC502), "(absent)");

    // An empty first answer becomes 32 random bytes from the token.
    UseToken(114);
    UnlockWithPin();
    ASSERT_EQ(card->Personalize(false, "", "Ann", "Q1", "", "Q2", "b", "Q3", "c"), 0);
    // The random bytes are fetched before the first write, so their command heads the list.
    EXPECT_EQ(Sent().front(), "E5 20 00") << "no PIN: no management read, no stamp";
    EXPECT_EQ(token->ReferenceValue(0xA2).size(), 32u);

    // A Master asking for strong PINs: a weak PIN writes nothing.
    UseToken(114);
    UnlockWithPin();
    Varnock::ManagementInfo info;
    info.strongPinRequired = 1;
    token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
    // "secret12" holds two character classes, lower case and digits, and three are needed. The
    // refusal comes after the management read and before the first write, so the same unlocked
    // session goes on to accept "Secret12" below.
    EXPECT_EQ(card->Personalize(false, "secret12", "Ann", "Q1", "a", "Q2", "b", "Q3", "c"), 12);
    EXPECT_EQ(Sent(), Headers{"CB 3F FF"});
    EXPECT_EQ(card->Personalize(false, "Secret12", "Ann", "Q1", "a", "Q2", "b", "Q3", "c"), 0);
}

// The token keeps only the first 8 bytes of a PIN: strength is judged on
// them, and what is stored is them.
TEST_F(PersonalizationTest, StrongPinRuleJudgesTheStoredEightBytes) {
    struct Case {
        const char* pin;
        int result;
        const char* stored;
    };
    const Case cases[] = {
        {"Password123!", 12, nullptr},   // "Password": two classes only
        {"password123!", 12, nullptr},   // "password": one class
        {"Secret12", 0, "Secret12"},     // exactly 8, strong
        {"Secret12xyz", 0, "Secret12"},  // strong first 8, the rest cut
        {"Secre1!", 12, nullptr},        // 7 bytes: too short whatever the classes
        {"aB3!aB3!", 0, "aB3!aB3!"},
    };
    // Padded and the stored values above are written for 8 bytes; another limit stops the build
    // here instead of giving misleading mismatches.
    static_assert(Varnock::kMaxPinLength == 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        UseToken(114);
        UnlockWithPin();
        Varnock::ManagementInfo info;
        info.strongPinRequired = 1;
        token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
        const Bytes before = token->ReferenceValue(0x80);
        EXPECT_EQ(card->Personalize(true, c.pin, "", "", "", "", "", "", ""), c.result);
        EXPECT_EQ(token->ReferenceValue(0x80), c.stored ? Padded(c.stored) : before);
        if (c.stored) {
            // Verification takes the full typed text, so "Secret12xyz" must be cut to "Secret12"
            // in the same way as when it was stored.
            EXPECT_EQ(card->VerifyReference(0x80, c.pin), 0) << "the typed PIN verifies as stored";
        }
    }
}

TEST_F(PersonalizationTest, FailedWriteLeavesEarlierStepsInForce) {
    // The k-th write fails; every write before it stays, none after it happens.
    struct Case {
        // Counted from 1 over the nine writes. Write 3 is question 1, so a failure at 4 leaves
        // "Q1" stored without its answer.
        int failingWrite;
        bool pinSet;
        const char* question1;
        const char* description;
    };
    const Case cases[] = {
        {1, false, "(absent)", "(absent)"},  // the PIN
        {2, true, "(absent)", "(absent)"},   // the time stamp
        {4, true, "Q1", "(absent)"},         // answer 1
        {9, true, "Q1", "(absent)"},         // the description
    };
    // Where each write falls among all the APDUs of one undisturbed run.
    UseToken(114);
    UnlockWithPin();
    ASSERT_EQ(PersonalizeAll(), 0);
    std::vector<size_t> writes;
    const std::vector<std::string> all = token->TraceHeaders();
    for (size_t i = 0; i < all.size(); ++i) {
        // A header begins with the class byte and a space, so the instruction sits at offset 3.
        // Positions count from 1, as FailCommand takes them, and reads are passed over.
        if (all[i].compare(3, 2, "DB") == 0 || all[i].compare(3, 2, "24") == 0) writes.push_back(i + 1);
    }
    ASSERT_EQ(writes.size(), 9u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingWrite);
        UseToken(114);
        UnlockWithPin();
        token->FailCommand(writes[static_cast<size_t>(c.failingWrite) - 1], 0x6A84);
        EXPECT_EQ(PersonalizeAll(), 8);
        EXPECT_EQ(token->ReferenceValue(0x80) == Padded("Secret12"), c.pinSet);
        EXPECT_EQ(Object(0x5FC503), c.question1);
        EXPECT_EQ(Object(0x5FC502), c.description);
        // With write 9 failed everything but the description is in place, and the token still
        // counts as not personalized. This check sends one command, which the count below
        // includes, so it has to come first.
        EXPECT_FALSE(card->IsPersonalized());
        EXPECT_EQ(token->TraceHeaders().size(), writes[static_cast<size_t>(c.failingWrite) - 1] + 1)
            << "nothing sent after the failure but the personalization check";
    }
}

TEST_F(PersonalizationTest, GroupNamesKeepOnlyWhatDiffers) {
    UseToken(114);
    Varnock::ManagementInfo info;
    info.groups = {{Id(0, 9), "Everyone", 1}, {Id(0, 0x20), "Art", 1}};
    token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
    Varnock::GroupList second;
    second.groups = {{Id(0, 0x20), "Old name", 1}};
    // WriteGroupNames changes the object that also holds these two texts, so they have to be
    // carried over from the old one.
    second.text8C = "mail";
    second.text8D = "phone";
    token->SetDataObject(0x5FC508, Varnock::EncodeGroupList(second));

    struct Case {
        const char* name;
        std::vector<Varnock::TokenGroup> given;
        std::vector<std::string> kept;
    };
    // An entry stays when its name or its flags differ from the management info: "Art" is kept for
    // flags 5 against 1. The cases share one token, so the empty result of the last one shows that
    // a write replaces the former list.
    const Case cases[] = {
        {"same names and flags: empty list", {{Id(0, 9), "Everyone", 1}, {Id(0, 0x20), "Art", 1}}, {}},
        {"renamed and reflagged", {{Id(0, 9), "All", 1}, {Id(0, 0x20), "Art", 5}}, {"All", "Art"}},
        {"unknown group left out", {{Id(0, 0x55), "Stranger", 1}}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(card->WriteGroupNames(c.given), 0) << c.name;
        const Varnock::GroupList back = card->ReadGroupList(true);
        std::vector<std::string> kept;
        for (const auto& g : back.groups) kept.push_back(g.name);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(back.text8C, "mail") << c.name;
        EXPECT_EQ(back.text8D, "phone") << c.name;
    }
}

}  // namespace
}  // namespace TokenTests
