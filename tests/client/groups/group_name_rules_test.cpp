/*
 * Runs tables of inputs through the naming rules for token groups: the default name of a new
 * group, the verdict on a typed name with its message, and the transfer of names from a source
 * list. Groups are built by two small helpers that need no token or server. The transfer rules
 * work on two lists, groups that have a name and identifiers still free, and match a source group
 * to them by identifier.
 */
#include "client/groups/group_name_rules.h"

#include <gtest/gtest.h>

#include "token/token_id.h"

namespace {

using Varnock::GroupNameCheck;
using Varnock::TokenGroup;

// Only the fifth identifier byte varies, so two groups built here share an identifier exactly when
// their last values are equal.
TokenGroup Group(uint8_t last, const std::string& name, uint8_t flags = 1) {
    return {Varnock::TokenId{{0x00, 0x00, 0x01, 0x00, last}}, name, flags};
}

std::vector<TokenGroup> Named(std::initializer_list<const char*> names) {
    std::vector<TokenGroup> groups;
    uint8_t id = 0x10;
    for (const char* name : names) groups.push_back(Group(id++, name));
    return groups;
}

TEST(GroupNameRules, NewGroupNames) {
    struct Case {
        const char* name;
        std::vector<TokenGroup> named;
        const char* expected;
    } cases[] = {
        {"empty list", {}, "New Group"},
        {"unrelated names", Named({"Staff", "new group"}), "New Group"},
        {"taken once", Named({"New Group"}), "New Group 1"},
        {"taken with 1", Named({"New Group", "New Group 1"}), "New Group 2"},
        {"gap is filled", Named({"New Group", "New Group 2"}), "New Group 1"},
        {"only numbered taken", Named({"New Group 1"}), "New Group"},
    };
    // The lowest free suffix wins: with "New Group" and "New Group 2" taken the result is "New
    // Group 1", not 3. Case matters here, since "new group" does not block "New Group".
    for (const Case& c : cases) EXPECT_EQ(c.expected, Varnock::MakeNewGroupName(c.named)) << c.name;
}

TEST(GroupNameRules, RenameChecks) {
    const std::vector<wxString> rows = {"Staff", "Pupils", wxString::FromUTF8("\xC3\x84rzte")};
    // U+00E9 takes two bytes in UTF-8, so 64 of them are 128 bytes and still pass: the limit
    // counts characters.
    const wxString longest(wxUniChar(0x00E9), 64), tooLong(wxUniChar(0x00E9), 65);
    struct Case {
        const char* name;
        wxString text;
        // Index in rows of the group being renamed, which is left out of the comparison; -1 leaves
        // none out.
        long row;
        GroupNameCheck expected;
    } cases[] = {
        {"empty", "", 0, GroupNameCheck::kEmpty},
        {"fresh name", "Teachers", 0, GroupNameCheck::kAccepted},
        {"same row, same name", "Staff", 0, GroupNameCheck::kAccepted},
        {"same row, other case", "STAFF", 0, GroupNameCheck::kAccepted},
        {"other row, other case", "pupils", 0, GroupNameCheck::kTaken},
        {"other row, exact", "Staff", 1, GroupNameCheck::kTaken},
        {"non-ASCII letters, other case", wxString::FromUTF8("\xC3\xA4RZTE"), 0, GroupNameCheck::kTaken},
        {"no row: every row counts", "staff", -1, GroupNameCheck::kTaken},
        {"64 characters of two bytes each", longest, 0, GroupNameCheck::kAccepted},
        {"65 characters", tooLong, 0, GroupNameCheck::kTooLong},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Varnock::CheckGroupName(rows, c.text, c.row)) << c.name;
    EXPECT_EQ(L"The group name cannot exceed 64 characters.",
              Varnock::GroupNameCheckText(GroupNameCheck::kTooLong));
    EXPECT_EQ(L"This group name is already used by another group.",
              Varnock::GroupNameCheckText(GroupNameCheck::kTaken));
}

TEST(GroupNameRules, SyncCountAndTakeOver) {
    const std::vector<TokenGroup> named = {Group(1, "Staff", 0), Group(2, "Pupils")};
    const std::vector<TokenGroup> free = {Group(3, ""), Group(4, "")};
    struct Case {
        const char* name;
        std::vector<TokenGroup> source;
        int count;
    } cases[] = {
        {"nothing in common", {Group(8, "Other"), Group(9, "More")}, 0},
        {"a named group", {Group(1, "Teachers"), Group(8, "Other")}, 1},
        {"free identifiers, the first too", {Group(3, "Three"), Group(4, "Four")}, 2},
        {"named and free", {Group(2, "P"), Group(4, "F"), Group(9, "X")}, 2},
    };
    // Names play no part in the count: identifiers 2 and 4 match whatever they are called, 9 is in
    // neither list, so the last row gives 2.
    for (const Case& c : cases)
        EXPECT_EQ(c.count, Varnock::SyncableGroupCount(c.source, named, free)) << c.name;

    // TakeOverGroupNames changes both lists in place, so it gets copies.
    std::vector<TokenGroup> editorNamed = named, editorFree = free;
    Varnock::TakeOverGroupNames(
        {Group(1, "Teachers", 1), Group(2, Varnock::FormatTokenId(Group(2, "").id), 0), Group(3, "Three", 5),
         Group(9, "Ignored")},
        editorNamed, editorFree);
    // Identifier 3 moves from free to named and 9 is dropped, which leaves 2 + 1 named and 2 - 1
    // free.
    ASSERT_EQ(3u, editorNamed.size());
    EXPECT_EQ("Teachers", editorNamed[0].name);
    EXPECT_EQ(1, editorNamed[0].flags);
    EXPECT_EQ("Pupils", editorNamed[1].name);  // a name that is only the identifier replaces nothing
    EXPECT_EQ("Three", editorNamed[2].name);   // the first free identifier is added like the others
    EXPECT_EQ(5, editorNamed[2].flags);
    ASSERT_EQ(1u, editorFree.size());
    EXPECT_EQ(Group(4, "").id, editorFree[0].id);
}

}  // namespace
