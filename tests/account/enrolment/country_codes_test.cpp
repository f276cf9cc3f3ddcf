/*
 * Checks the country list offered for the phone number and the rule that takes the dial code out
 * of a chosen item. An item is a name, two blanks and a code, and the code is read back from that
 * text alone, so a change to the item format affects both functions.
 */
#include "account/enrolment/country_codes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(CountryCodes, Items) {
    std::vector<std::wstring> items = CountryComboItems();
    ASSERT_EQ(244u, items.size());
    EXPECT_EQ(L"Select a Country (for phone number)", items[0]);
    EXPECT_EQ(L"United States  +1", items[1]);
    EXPECT_EQ(L"Afghanistan  +93", items[2]);
    EXPECT_EQ(L"\u00C5land Islands  +358", items.back());
    // The entry near the top is an extra copy; the country also keeps its place further down the
    // list.
    EXPECT_EQ(2, std::count(items.begin(), items.end(), L"United States  +1"));
    struct Case {
        const wchar_t* item;
    } present[] = {{L"Congo  +243"},
                   {L"Congo  +242"},
                   {L"Cocos  +61"},
                   {L"Macedonia  +389"},
                   {L"Saint Martin  +590"},
                   {L"Albania  +355"},
                   {L"American Samoa  +1684"},
                   {L"C\u00F4te d\u2019Ivoire  +225"}};
    for (const Case& c : present)
        EXPECT_NE(items.end(), std::find(items.begin(), items.end(), c.item)) << std::wstring(c.item).size();
    // Côte d'Ivoire sorts as a plain C, before Croatia.
    auto cote = std::find(items.begin(), items.end(), L"C\u00F4te d\u2019Ivoire  +225");
    auto croatia = std::find(items.begin(), items.end(), L"Croatia  +385");
    EXPECT_LT(cote, croatia);
}

TEST(CountryCodes, SelectionRule) {
    struct Case {
        const wchar_t* item;
        const wchar_t* code;
    } cases[] = {
        {L"Congo  +243", L"+243"},
        {L"Afghanistan  +93", L"+93"},
        {L"Select a Country (for phone number)", L""},
        {L"", L""},
        {L"a+b+c", L"+b+c"},
    };
    // The code runs from the first plus sign to the end, so "a+b+c" gives "+b+c"; without a plus,
    // as in the heading item, it is empty.
    for (const Case& c : cases) EXPECT_EQ(c.code, CountryCodeFromItem(c.item)) << c.item;
}

}  // namespace
