// The rules of a Master's group list that need no window: new names, the
// checks of a rename, and what another Master's names add.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

inline constexpr size_t kMaxGroupNameLength = 64;  // characters as shown

// True when a named group is called exactly `name` (case matters).
bool IsGroupNameTaken(const std::vector<TokenGroup>& named, const std::wstring& name);

// "New Group", else "New Group 1", "New Group 2" ... the first not taken; UTF-8.
std::string MakeNewGroupName(const std::vector<TokenGroup>& named);

enum class GroupNameCheck { kAccepted, kEmpty, kTooLong, kTaken };

// A name given to the list's row `row` (-1: to no row), checked against the
// labels the list shows. Another row showing the same letters in either case
// takes the name, as the list's own label search compares.
GroupNameCheck CheckGroupName(const std::vector<wxString>& rowLabels, const wxString& name, long row);

// The warning a refused name gets; empty for kAccepted and kEmpty (an empty
// edit is simply dropped).
std::wstring GroupNameCheckText(GroupNameCheck check);

// How many of `source`'s named groups another Master can take over: those
// whose identifier is one of its named groups or one of its free identifiers.
int SyncableGroupCount(const std::vector<TokenGroup>& source, const std::vector<TokenGroup>& named,
                       const std::vector<TokenGroup>& free);

// Takes `source`'s names (and flags) over: a named group with the same
// identifier is merged, a free identifier becomes a named group, any other
// source group is ignored.
void TakeOverGroupNames(const std::vector<TokenGroup>& source, std::vector<TokenGroup>& named,
                        std::vector<TokenGroup>& free);

}  // namespace Varnock
