// Pure rules of the dialog manners: where a window opens, and how much of a
// paste a field with a length limit takes.
#pragma once

#include <wx/gdicmn.h>

#include <cstddef>

namespace DialogManners {

// The top-left corner that centres a window of `size` over `owner`, moved as
// little as needed to keep all of it inside `work` (the work area of the
// owner's screen); a window larger than `work` keeps its top-left corner in.
wxPoint CentredOver(const wxRect& owner, const wxSize& size, const wxRect& work);

// How many characters of a paste of `pasted` characters fit into a field that
// takes at most `limit` (0: no limit) and holds `length`, `selected` of which
// the paste replaces.
size_t PasteRoom(size_t limit, size_t length, size_t selected, size_t pasted);

}  // namespace DialogManners
