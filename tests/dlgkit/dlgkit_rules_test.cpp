// Pure rules of the dialog layer: scaling, link markup.
#include <gtest/gtest.h>

#include "dialogs/dlgkit/link_markup.h"
#include "dialogs/dlgkit/units.h"

namespace {

using Dlgkit::LinkMarkup;
using Dlgkit::ParseLinkMarkup;

// Each case scales by dpi / 96 and then rounds: 21 at 144 dpi is 31.5, which becomes 32, and -21
// becomes -32, so a negative offset mirrors its positive twin. A dpi of 0 must return the value
// unchanged.
TEST(DialogUnits, ScalingRoundsToNearest) {
    struct Case {
        const char* name;
        int value, dpi, expected;
    } cases[] = {
        {"144 dpi width", 236, 144, 354},       {"144 dpi height, half rounds up", 21, 144, 32},
        {"96 dpi leaves values", 304, 96, 304}, {"120 dpi", 137, 120, 171},
        {"no screen: unscaled", 55, 0, 55},     {"negative half rounds away from zero", -21, 144, -32},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Dlgkit::ScaleUnits(c.value, c.dpi)) << c.name;
}

// The expected pixels agree with a base unit 6 wide and 13 high: 283 * 6 / 4 = 424.5 gives 425, 31
// * 13 / 8 = 50.375 gives 50, and 53 * 13 / 8 = 86.125 gives 86.
TEST(DialogUnits, TemplateUnitsAndFontHeights) {
    EXPECT_EQ(425, Dlgkit::DialogUnitsToPixelsX(283));   // the templates' width
    EXPECT_EQ(50, Dlgkit::DialogUnitsToPixelsY(31));     // the footer's height
    EXPECT_EQ(86, Dlgkit::DialogUnitsToPixelsY(53));     // the brand header's height
    EXPECT_EQ(22, Dlgkit::ScaledFontHeight(13, 1.7));    // 22.1 truncated
    EXPECT_EQ(14, Dlgkit::ScaledFontHeight(13, 1.099));  // 14.287 truncated
    EXPECT_EQ(0, Dlgkit::ScaledFontHeight(0, 1.3));
}

// What one link should come to after parsing. It has no equality operator, so the test compares
// its fields one by one, which also names the field that differs.
struct Link {
    std::wstring id, href, text;
};

// Joins the link table and the text runs into one entry per link. The entries are made first, from
// the table, so that an anchor without text still appears, with an empty text.
std::vector<Link> LinksOf(const LinkMarkup& m) {
    std::vector<Link> links;
    for (const auto& item : m.links) links.push_back({item.id, item.href, L""});
    // A run's link is an index into the table, negative for text outside anchors. Runs sharing an
    // index are joined in order.
    for (const auto& run : m.runs)
        if (run.link >= 0) links[run.link].text += run.text;
    return links;
}

// Each case gives the markup, the text left once the recognised anchor tags are gone, and the
// links in the order they occur. What is not a complete anchor tag has to survive in the plain
// text character for character.
TEST(LinkMarkup, AnchorsAndText) {
    struct Case {
        const char* name;
        std::wstring markup;
        std::wstring plain;
        std::vector<Link> links;
    } cases[] = {
        {"plain text", L"No links here.", L"No links here.", {}},
        {"one anchor with href",
         L"See <a href=\"https://x.test/a?b=1\">the page</a> now.",
         L"See the page now.",
         {{L"", L"https://x.test/a?b=1", L"the page"}}},
        {"ids, in order",
         L"<a id=\"add\">Add New User</a> | <a id=\"del\">Delete User</a> | <a id=\"pin\">Change PIN</a>",
         L"Add New User | Delete User | Change PIN",
         {{L"add", L"", L"Add New User"}, {L"del", L"", L"Delete User"}, {L"pin", L"", L"Change PIN"}}},
        {"upper-case tag and attribute names",
         L"<A HREF='https://u.test'>Up</A>",
         L"Up",
         {{L"", L"https://u.test", L"Up"}}},
        {"tab after a", L"<a\thref=\"https://t.test\">Tab</a>", L"Tab", {{L"", L"https://t.test", L"Tab"}}},
        {"bare anchor", L"<a>SysLink1</a>", L"SysLink1", {{L"", L"", L"SysLink1"}}},
        {"unterminated tag is text", L"Go <a href=\"x\" there", L"Go <a href=\"x\" there", {}},
        {"unterminated tag before another", L"<a href=x <a>y</a>", L"<a href=x y", {{L"", L"", L"y"}}},
        {"ampersand as written",
         L"Tom & Jerry &amp; <a>co</a>",
         L"Tom & Jerry &amp; co",
         {{L"", L"", L"co"}}},
        {"other tags are text", L"<b>bold</b> <abbr>x</abbr>", L"<b>bold</b> <abbr>x</abbr>", {}},
        {"stray closing tag is text", L"a</a>b", L"a</a>b", {}},
        {"anchor left open runs to the end", L"x <a href=\"h\">rest", L"x rest", {{L"", L"h", L"rest"}}},
        {"\">\" inside a quoted value", L"<a href=\"a>b\">t</a>", L"t", {{L"", L"a>b", L"t"}}},
        {"empty anchor still a link", L"<a id=\"e\"></a>x", L"x", {{L"e", L"", L""}}},
    };
    for (const Case& c : cases) {
        LinkMarkup m = ParseLinkMarkup(c.markup);
        EXPECT_EQ(c.plain, m.PlainText()) << c.name;
        std::vector<Link> links = LinksOf(m);
        // ASSERT rather than EXPECT, because the loop below indexes both vectors by the same i. A
        // wrong count ends the whole test here, so later cases do not run.
        ASSERT_EQ(c.links.size(), links.size()) << c.name;
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(c.links[i].id, links[i].id) << c.name << " link " << i;
            EXPECT_EQ(c.links[i].href, links[i].href) << c.name << " link " << i;
            EXPECT_EQ(c.links[i].text, links[i].text) << c.name << " link " << i;
        }
    }
}

}  // namespace
