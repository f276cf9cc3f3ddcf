/*
 * Checks the rules that turn a token's data into a line of the duplicate dialog's lists, and that
 * line back into a token identifier, and the rule that fills a duplication request from a source
 * and the user's choices. The token data is set up by hand, so no dialog, simulator or Master is
 * involved. The two list functions are tested as a pair, because an identifier taken from a line
 * must match the token the line was made from.
 */
#include "client/master/duplicate_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(DuplicateRules, ItemTexts) {
    Varnock::TokenInfo personalized;
    personalized.personalized = 1;
    personalized.displayText = "Varnock 3 - Anna's key";
    personalized.appletId = Varnock::MakeTokenId(uint64_t{0x8100000A0B});
    Varnock::TokenInfo blank;
    // A blank token's text already ends with its identifier, after a space. The item text must not
    // show it twice, so that ending is replaced by the " - 81-00-00-0C-0D" form other lines have.
    blank.displayText = "Varnock 3 - Not yet personalized. 81-00-00-0C-0D";
    blank.appletId = Varnock::MakeTokenId(uint64_t{0x8100000C0D});
    EXPECT_EQ(L"Varnock 3 - Anna's key - 81-00-00-0A-0B", Varnock::DuplicateItemText(personalized));
    EXPECT_EQ(L"Varnock 3 - Not yet personalized. - 81-00-00-0C-0D", Varnock::DuplicateItemText(blank));
    // A description that could not be read keeps its whole text.
    Varnock::TokenInfo unread;
    unread.displayText = "Varnock description is not available.";
    unread.appletId = blank.appletId;
    EXPECT_EQ(L"Varnock description is not available. - 81-00-00-0C-0D", Varnock::DuplicateItemText(unread));
    EXPECT_EQ(personalized.appletId, Varnock::ItemTokenId(Varnock::DuplicateItemText(personalized)));
    EXPECT_EQ(blank.appletId, Varnock::ItemTokenId(Varnock::DuplicateItemText(blank)));
    // Text without an identifier, even text as short as two characters, has to give the empty
    // identifier.
    for (const wchar_t* placeholder :
         {Varnock::kNoSourcePlaceholder, Varnock::kNoTargetPlaceholder, L"", L"ab"})
        EXPECT_EQ(Varnock::TokenId{}, Varnock::ItemTokenId(placeholder));
}

TEST(DuplicateRules, Request) {
    // settingsGiven and deadline are expected results: level 1 gives neither, 9 gives settings
    // alone and 17 gives both.
    struct Case {
        const char* name;
        uint8_t level;
        bool lock;
        uint8_t settingsGiven;
        int64_t deadline;
    } cases[] = {
        {"PIN only", 1, false, 0, 0},
        {"online approval", 9, true, 1, 0},
        {"offline limits", 17, false, 1, 2145938400},
    };
    for (const Case& c : cases) {
        Varnock::TokenInfo source;
        source.storedId = Varnock::MakeTokenId(uint64_t{0x8100000042});
        source.registrationBlobs.assign(Varnock::kSourceBlobsToken, 0x5A);
        source.registrarName = "Front desk";
        source.server = "m.example";
        // One named and one unnamed group go in, and both must arrive in the request, hence the
        // count of 2 below.
        source.namedGroups = {{Varnock::MakeTokenId(uint64_t{0x8200000001}), "Staff", 1}};
        source.unnamedGroups = {{Varnock::MakeTokenId(uint64_t{0x8200000002}), "", 1}};
        // The deadline chosen is larger than the one expected back: 2208988800 goes in, level 17
        // yields 2145938400, and levels 1 and 9 yield 0.
        Varnock::DuplicateChoices choices{c.level, 2208988800, 4, c.lock};
        Varnock::TokenOperationRequest request;
        Varnock::FillDuplicateRequest(request, source, choices);
        EXPECT_EQ(Varnock::kOperationDuplicate, request.type) << c.name;
        EXPECT_EQ(source.storedId, request.sourceId) << c.name;
        EXPECT_EQ(Varnock::kSourceBlobsToken, request.sourceBlobs.size()) << c.name;
        EXPECT_EQ("Front desk", request.sourceName88) << c.name;
        EXPECT_EQ(2u, request.groups.size()) << c.name;
        EXPECT_EQ(c.level, request.securityLevel) << c.name;
        EXPECT_EQ(c.settingsGiven, request.settingsGiven) << c.name;
        EXPECT_EQ(c.settingsGiven ? "m.example" : "", request.managementServer) << c.name;
        EXPECT_EQ(c.deadline, request.offlineDeadline) << c.name;
        EXPECT_EQ(c.lock ? 1 : 0, request.lockGiven) << c.name;
        // The lock choice sets only the flag. Description and PIN stay empty here even in the row
        // with the lock.
        EXPECT_TRUE(request.description.empty() && request.pin.empty()) << c.name;
    }
}

}  // namespace
