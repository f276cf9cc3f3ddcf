/*
 * Checks the layout of a window's controls by their rectangles and reports faults as readable
 * sentences. ShownControls picks the direct children worth checking, and the Check functions take
 * such a list and append to the caller's fault vector, so several checks can share one report.
 * ClippedTexts gathers its own controls and returns its own list, descending into panels.
 * Rectangles are relative to the parent, so the controls passed together must be siblings.
 */
#include "tests/guikit/geometry.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include <algorithm>
#include <sstream>

namespace Guikit {

// Only the label's first line is used, cut to 40 characters, to keep a fault on one line. A result
// reads like: wxButton "OK" at 10,20 80x25.
std::string DescribeControl(wxWindow* control) {
    std::ostringstream out;
    out << wxString(control->GetClassInfo()->GetClassName()).ToStdString();
    const wxString label = control->GetLabel();
    if (!label.empty()) out << " \"" << label.BeforeFirst('\n').Left(40).ToStdString() << "\"";
    const wxRect r = control->GetRect();
    out << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    return out.str();
}

static bool IsBox(wxWindow* control) {
    return dynamic_cast<wxStaticBox*>(control) != nullptr;
}

// Child windows also include dialogs owned by the parent, which take no room in it, hence the
// top-level test. A picture control without a valid bitmap draws nothing and is left out too.
std::vector<wxWindow*> ShownControls(wxWindow* parent) {
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren()) {
        auto* picture = dynamic_cast<wxStaticBitmap*>(child);
        if (!child->IsShown() || child->IsTopLevel() || (picture && !picture->GetBitmap().IsOk())) continue;
        shown.push_back(child);
    }
    return shown;
}

// Room between two rectangles: negative when they overlap.
static int Room(const wxRect& a, const wxRect& b) {
    // The gap along one axis, whichever rectangle comes first: a from 0 to 50 and b starting at 60
    // give 10.
    const int x = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
    const int y = std::max(b.y - (a.y + a.height), a.y - (b.y + b.height));
    // Rectangles overlap only if they do so on both axes, so the larger gap decides: 10 and -20
    // give 10, -5 and -20 give -5.
    return std::max(x, y);
}

// What a control needs to be seen whole. A list scrolls its rows, whatever
// its size; an editable box scrolls its text but must show its first one.
static wxSize Needs(wxWindow* c) {
    // A zero size, so no list is ever reported as clipped.
    if (dynamic_cast<wxListCtrl*>(c) || dynamic_cast<wxListBox*>(c)) return wxSize();
    // The width comes from the current value alone, as the best width may allow for longer choices
    // in the list.
    if (auto* combo = dynamic_cast<wxComboBox*>(c))
        return wxSize(
            combo->GetSizeFromTextSize(combo->GetTextExtent(combo->GetValue()).GetWidth()).GetWidth(),
            combo->GetBestSize().GetHeight());
    return c->GetBestSize();
}

void CheckSizes(const std::vector<wxWindow*>& controls, std::vector<std::string>& faults) {
    for (wxWindow* c : controls) {
        const wxSize best = Needs(c), size = c->GetSize();
        if (size.x < best.x || size.y < best.y)
            faults.push_back(DescribeControl(c) + " is clipped: it needs " + std::to_string(best.x) + "x" +
                             std::to_string(best.y));
    }
}

// Visits each pair once. A control wholly inside a static box is measured against the frame, and
// other pairs against each other.
void CheckNeighbours(const std::vector<wxWindow*>& controls, std::vector<std::string>& faults) {
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            wxWindow* a = controls[i];
            wxWindow* b = controls[j];
            // A control inside a box: clear of the box's label and its frame.
            for (auto [box, inner] : {std::pair{a, b}, std::pair{b, a}}) {
                // Both orders are tried, since either of the pair may be the box. Two boxes, or a
                // control only partly inside one, fall through to the room check.
                if (!IsBox(box) || IsBox(inner) || !box->GetRect().Contains(inner->GetRect())) continue;
                int top = 0, other = 0;
                static_cast<wxStaticBox*>(box)->GetBordersForSizer(&top, &other);
                const wxRect r = box->GetRect(), c = inner->GetRect();
                if (c.y - r.y < top || c.x - r.x < kControlGap || r.GetRight() - c.GetRight() < kControlGap ||
                    r.GetBottom() - c.GetBottom() < kControlGap)
                    faults.push_back(DescribeControl(inner) + " touches the frame of " + DescribeControl(box));
                // Leaves both the loop and the room check, which would call a contained control an
                // overlap.
                goto next;
            }
            {
                const int room = Room(a->GetRect(), b->GetRect());
                // Room is 0 when the edges meet, which counts as touching, not overlapping.
                if (room < 0)
                    faults.push_back(DescribeControl(a) + " overlaps " + DescribeControl(b));
                else if (room < kControlGap)
                    faults.push_back(DescribeControl(a) + " touches " + DescribeControl(b));
            }
        next:;
        }
    }
}

void CheckEdges(wxWindow* parent, const std::vector<wxWindow*>& controls, std::vector<std::string>& faults) {
    const wxSize client = parent->GetClientSize();
    // A page's only control (a list) may fill the page.
    if (controls.size() == 1 && !parent->IsTopLevel()) return;
    for (wxWindow* c : controls) {
        const wxRect r = c->GetRect();
        // GetRight is the last pixel covered, x + width - 1, so in a client area 200 wide 199
        // still fits and 200 does not.
        if (r.x < 0 || r.y < 0 || r.GetRight() >= client.x || r.GetBottom() >= client.y) {
            faults.push_back(DescribeControl(c) + " reaches past its window (" + std::to_string(client.x) + "x" +
                             std::to_string(client.y) + ")");
            // Keeps one control from being reported for the margin as well.
            continue;
        }
        // A separator may run from edge to edge.
        const bool line = dynamic_cast<wxStaticLine*>(c) != nullptr;
        const int left = r.x, right = client.x - (r.x + r.width);
        const int top = r.y, bottom = client.y - (r.y + r.height);
        // A separator is excused from the side margins only; the top and bottom ones still apply.
        if ((!line && (left < kWindowMargin || right < kWindowMargin)) || top < kWindowMargin || bottom < kWindowMargin)
            faults.push_back(DescribeControl(c) + " is against the edge of its window (" + std::to_string(client.x) +
                             "x" + std::to_string(client.y) + ")");
    }
}

// Looks at the text now in each field, so the result depends on what has been filled in. Only the
// width is compared.
std::vector<std::string> ClippedTexts(wxWindow* window) {
    std::vector<std::string> faults;
    for (wxWindow* control : ShownControls(window)) {
        if (dynamic_cast<wxPanel*>(control) != nullptr) {
            for (std::string& fault : ClippedTexts(control)) faults.push_back(std::move(fault));
            continue;
        }
        auto* edit = dynamic_cast<wxTextCtrl*>(control);
        auto* combo = dynamic_cast<wxComboBox*>(control);
        wxString text;
        if (combo != nullptr)
            text = combo->GetValue();
        else if (edit != nullptr && !edit->IsMultiLine() && !edit->HasFlag(wxTE_PASSWORD))
            text = edit->GetValue();
        // Multi-line and password fields, and other kinds of control, arrive here with no text.
        // Past this point either combo or edit is set, which the next expression relies on.
        if (text.empty()) continue;
        const int needs = (combo != nullptr ? combo->GetSizeFromTextSize(combo->GetTextExtent(text).x)
                                            : edit->GetSizeFromTextSize(edit->GetTextExtent(text).x))
                              .x;
        if (control->GetSize().x < needs)
            faults.push_back(DescribeControl(control) + " cuts \"" + text.ToStdString() + "\": it needs " +
                             std::to_string(needs) + " px");
    }
    return faults;
}

}  // namespace Guikit
