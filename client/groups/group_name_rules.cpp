/*
 * Works out names for new groups, checks renames and takes over another Master's names, on plain
 * vectors without a window. Generated names are compared exactly, renames without regard to case.
 * Groups are matched by identifier, and one that leaves the free list joins the named list.
 */
#include "client/groups/group_name_rules.h"

#include <glib.h>

#include <algorithm>

#include "token/card/card_support.h"
#include "token/text.h"

namespace Varnock {
namespace {

auto FindGroup(std::vector<TokenGroup>& groups, const TokenId& id) {
    return std::find_if(groups.begin(), groups.end(),
                        [&](const TokenGroup& group) { return group.id == id; });
}

// Letters of either case compare equal, by Unicode's own case mapping rather
// than the locale's (which in the C locale knows ASCII letters only).
wxString CaseFree(const wxString& text) {
    // Letters are mapped one to one, so the length stays the same and "ß" doesn't match "SS".
    wxString out;
    out.reserve(text.length());
    for (const wxUniChar letter : text) out += wxUniChar(g_unichar_toupper(letter.GetValue()));
    return out;
}

}  // namespace

bool IsGroupNameTaken(const std::vector<TokenGroup>& named, const std::wstring& name) {
    return std::any_of(named.begin(), named.end(),
                       [&](const TokenGroup& group) { return Utf8ToWide(group.name) == name; });
}

std::string MakeNewGroupName(const std::vector<TokenGroup>& named) {
    std::wstring name = L"New Group";
    // With "New Group" and "New Group 1" taken, the loop stops at "New Group 2"; a number free
    // again is reused.
    for (int number = 1; IsGroupNameTaken(named, name); ++number)
        name = L"New Group " + std::to_wstring(number);
    return WideToUtf8(name);
}

GroupNameCheck CheckGroupName(const std::vector<wxString>& rowLabels, const wxString& name, long row) {
    if (name.empty()) return GroupNameCheck::kEmpty;
    if (name.length() > kMaxGroupNameLength) return GroupNameCheck::kTooLong;
    const wxString upper = CaseFree(name);
    for (size_t at = 0; at < rowLabels.size(); ++at) {
        // The row's own label is left out, so "sales" can become "Sales". Row -1 equals no
        // position, so every label counts.
        if (static_cast<long>(at) != row && CaseFree(rowLabels[at]) == upper) return GroupNameCheck::kTaken;
    }
    return GroupNameCheck::kAccepted;
}

std::wstring GroupNameCheckText(GroupNameCheck check) {
    switch (check) {
        case GroupNameCheck::kEmpty:
            return L"The group name cannot be empty.";
        case GroupNameCheck::kTooLong:
            return L"The group name cannot exceed 64 characters.";
        case GroupNameCheck::kTaken:
            return L"This group name is already used by another group.";
        case GroupNameCheck::kAccepted:
            break;
    }
    return {};
}

int SyncableGroupCount(const std::vector<TokenGroup>& source, const std::vector<TokenGroup>& named,
                       const std::vector<TokenGroup>& free) {
    return static_cast<int>(std::count_if(source.begin(), source.end(), [&](const TokenGroup& group) {
        return HasGroup(named, group.id) || HasGroup(free, group.id);
    }));
}

void TakeOverGroupNames(const std::vector<TokenGroup>& source, std::vector<TokenGroup>& named,
                        std::vector<TokenGroup>& free) {
    for (const TokenGroup& group : source) {
        // Named groups come first: an identifier repeated in the source is merged the second time,
        // not added again. The source must be a different vector from named, which can grow during
        // the loop.
        if (MergeGroup(group, named)) continue;
        const auto at = FindGroup(free, group.id);
        if (at == free.end()) continue;
        free.erase(at);
        named.push_back(group);
    }
}

}  // namespace Varnock
