/*
 * Runs tables of plain values through the rules behind choosing a security level and checking
 * personalization fields, with no dialog, token or fixture involved. Every test calls a free
 * function and compares what it returns, so no state passes between rows or tests and their order
 * is free. Version and disabled bits decide which levels are listed, an old list index is carried
 * into a refilled list, a picked time is turned into the one sent, and three texts end in
 * acceptance or one refusal. Rows sit on both sides of a limit, or break two rules at once to fix
 * which one wins.
 */
#include "client/master/security_levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Varnock::PersonalizationField;

// Bit 0x40 withdraws level 1, while 0x20 leaves level 1 alone in the list and clears
// onlineOffered. With 0x60 both are set and 0x20 wins: applying both would leave nothing to
// choose. Version 113 ignores the word, so 0x40 still yields {1} there.
TEST(SecurityLevels, ChoiceItems) {
    struct Case {
        const char* name;
        uint8_t version;
        uint32_t disabled;
        bool online;
        std::vector<uint8_t> levels;
    } cases[] = {
        {"version 113: PIN only", 113, 0, false, {1}},
        {"version 113 whatever the word says", 113, 0x40, false, {1}},
        {"version 114: all four", 114, 0, true, {1, 9, 17, 8}},
        {"PIN-only level withdrawn", 114, 0x40, true, {9, 17, 8}},
        {"online levels forbidden", 114, 0x20, false, {1}},
        {"both bits: online forbidden keeps the PIN level", 200, 0x60, false, {1}},
        {"other bits change nothing", 255, 0x1F, true, {1, 9, 17, 8}},
    };
    for (const Case& c : cases) {
        const Varnock::SecurityLevelItems items =
            Varnock::SecurityLevelChoiceItems("Varnock", c.version, c.disabled);
        EXPECT_EQ(c.online, items.onlineOffered) << c.name;
        // Copying the levels out lets one comparison cover their number and their order as well as
        // their values. The order counts, because level 8 comes after 17 and the list is therefore
        // not sorted by level.
        std::vector<uint8_t> levels;
        for (const auto& item : items.items) levels.push_back(item.level);
        EXPECT_EQ(c.levels, levels) << c.name;
    }
}

TEST(SecurityLevels, ItemTexts) {
    // The name goes in as UTF-8 and comes out in wide text: the bytes C3 A9 become the one
    // character U+00E9. The name appears in the first item's text and in none of the others.
    const Varnock::SecurityLevelItems items = Varnock::SecurityLevelChoiceItems("Cl\xC3\xA9 Pro", 114, 0);
    // A shorter list must end the test here, since the lines below index it up to 3.
    ASSERT_EQ(4u, items.items.size());
    EXPECT_EQ(L"Require a PIN when using this Cl\u00E9 Pro", items.items[0].text);
    EXPECT_EQ(L"Require a PIN and get approval from server online", items.items[1].text);
    EXPECT_EQ(L"Require a PIN and occasional approval from server online", items.items[2].text);
    EXPECT_EQ(L"Require approval from server online (PIN not required)", items.items[3].text);
}

// An old index survives when it lies in 0..count-1, otherwise the first item is taken. So 2 of 4
// stays 2, but 3 of 3 becomes 0 because the last index is 2. An empty list also gives 0, not -1.
TEST(SecurityLevels, RefilledSelection) {
    struct Case {
        int previous, count, selected;
    } cases[] = {{2, 1, 0}, {2, 4, 2}, {-1, 4, 0}, {3, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.selected, Varnock::RefilledSelection(c.previous, c.count))
            << c.previous << " of " << c.count;
}

// Times from 0 to 2147483647 pass through unchanged; any other row gives 2145938400, which still
// fits a signed 32-bit value. This is not a clamp to the nearer end: -1 goes to the high value
// too, not to 0.
TEST(SecurityLevels, OfflineUseEnd) {
    struct Case {
        int64_t picked, sent;
    } cases[] = {
        {1767225600, 1767225600},  // 2026
        {2147483647, 2147483647},  // the last second below 2^31
        {2147483648, 2145938400},  // 2038 and later
        {2208988800, 2145938400},  // 2040
        {-1, 2145938400},          // before 1970
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sent, Varnock::OfflineUseEnd(c.picked)) << c.picked;
}

// The description is checked before the PINs, and length before equality: "1234" against
// "123456789" is reported as too long, not as a mismatch. "No PIN" needs both PIN fields empty;
// text in Verify PIN alone gives the too-short message. The upper limit counts UTF-8 bytes, so
// "1234567" plus one two-byte letter makes 9 and is refused. Focus goes to the new PIN even when
// Verify PIN is at fault.
TEST(PersonalizationFields, CheckOrder) {
    struct Case {
        const char* name;
        const wchar_t* description;
        const wchar_t* pin;
        const wchar_t* verify;
        const wchar_t* caption;  // null: accepted
        const wchar_t* text;
        PersonalizationField focus;
    } cases[] = {
        {"all good", L"Room 12", L"1234", L"1234", nullptr, nullptr, PersonalizationField::kNone},
        {"description first, whatever the PINs", L"", L"", L"", L"Invalid Description",
         L"A description must be specified to continue.", PersonalizationField::kDescription},
        {"no PIN", L"d", L"", L"", L"Invalid PIN", L"A PIN must be specified to continue.",
         PersonalizationField::kNewPin},
        {"only Verify PIN holds text", L"d", L"", L"1234", L"Invalid PIN",
         L"The PIN must be at least four characters long.", PersonalizationField::kNewPin},
        {"three characters", L"d", L"123", L"123", L"Invalid PIN",
         L"The PIN must be at least four characters long.", PersonalizationField::kNewPin},
        {"empty Verify PIN", L"d", L"1234", L"", L"Invalid PIN", L"The PINs do not match.",
         PersonalizationField::kNewPin},
        {"nine-character Verify PIN before any comparison", L"d", L"1234", L"123456789", L"Invalid PIN",
         L"The PIN cannot be longer than eight characters.", PersonalizationField::kNewPin},
        {"nine-character PIN", L"d", L"123456789", L"123456789", L"Invalid PIN",
         L"The PIN cannot be longer than eight characters.", PersonalizationField::kNewPin},
        {"eight characters", L"d", L"12345678", L"12345678", nullptr, nullptr, PersonalizationField::kNone},
        {"case matters", L"d", L"abcD", L"abcd", L"Invalid PIN", L"The PINs do not match.",
         PersonalizationField::kNewPin},
        {"four non-ASCII letters (8 bytes)", L"d", L"\u00E4\u00F6\u00FC\u00DF", L"\u00E4\u00F6\u00FC\u00DF",
         nullptr, nullptr, PersonalizationField::kNone},
        // The token keeps 8 bytes: more would be cut where it is stored.
        {"five two-byte letters: 10 bytes", L"d", L"\u00E4\u00F6\u00FC\u00DF\u00E9",
         L"\u00E4\u00F6\u00FC\u00DF\u00E9", L"Invalid PIN",
         L"The PIN cannot be longer than eight characters.", PersonalizationField::kNewPin},
        {"four three-byte characters: 12 bytes", L"d", L"\u4E00\u4E8C\u4E09\u56DB",
         L"\u4E00\u4E8C\u4E09\u56DB", L"Invalid PIN", L"The PIN cannot be longer than eight characters.",
         PersonalizationField::kNewPin},
        {"seven ASCII and one two-byte letter: 9 bytes", L"d", L"1234567\u00E4", L"1234567\u00E4",
         L"Invalid PIN", L"The PIN cannot be longer than eight characters.", PersonalizationField::kNewPin},
        {"a long Verify PIN in bytes", L"d", L"1234", L"\u4E00\u4E8C\u4E09", L"Invalid PIN",
         L"The PIN cannot be longer than eight characters.", PersonalizationField::kNewPin},
    };
    for (const Case& c : cases) {
        const Varnock::FieldRefusal refusal =
            Varnock::CheckPersonalizationFields(c.description, c.pin, c.verify);
        EXPECT_EQ(c.caption == nullptr, refusal.ok) << c.name;
        EXPECT_EQ(c.focus, refusal.focus) << c.name;
        // Accepted rows hold null for both texts, which cannot be compared as strings, so for them
        // the ok flag and the focus are the whole check.
        if (c.caption) {
            EXPECT_EQ(c.caption, refusal.caption) << c.name;
            EXPECT_EQ(c.text, refusal.text) << c.name;
        }
    }
}

}  // namespace
