// Geometry checks of windows as a user first sees them, shared by the layout
// check, the account dialogs' pictures and the program's own dialogs: no
// control smaller than it needs (nothing clipped), no two controls
// overlapping or touching, nothing past or against its window's edge.
#pragma once

#include <string>
#include <vector>

class wxWindow;

namespace Guikit {

// Least room between two controls, and between a control and the edge of the
// window it sits in (a dialog's client area, a notebook page or a panel).
constexpr int kControlGap = 2;
constexpr int kWindowMargin = 5;

// The controls a user sees in `parent`. An empty picture (a banner the
// implementation sets later) shows nothing.
std::vector<wxWindow*> ShownControls(wxWindow* parent);

// "wxButton "OK" at 10,20 80x30"
std::string DescribeControl(wxWindow* control);

// Each check appends one line per fault to `faults`.
void CheckSizes(const std::vector<wxWindow*>& controls, std::vector<std::string>& faults);
void CheckNeighbours(const std::vector<wxWindow*>& controls, std::vector<std::string>& faults);
void CheckEdges(wxWindow* parent, const std::vector<wxWindow*>& controls, std::vector<std::string>& faults);

// The edits and combo boxes of `window` and of the panels in it, at any
// depth, too narrow to show their text whole (for windows placed by hand,
// whose edits may be lower than the toolkit's natural height).
std::vector<std::string> ClippedTexts(wxWindow* window);

}  // namespace Guikit
