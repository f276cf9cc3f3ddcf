// Real input for layout tests: the dialog on screen, and the mouse and keyboard
// of the X server (wxUIActionSimulator over XTest), so that an event comes
// from GTK as a user's would rather than being made up by the test.
#pragma once

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>

#include "tests/guikit/guikit.h"

namespace RealInput {

// Lets the toolkit run until `done` holds (Guikit::RunUntil).
inline bool RunUntil(const std::function<bool()>& done) {
    return Guikit::RunUntil(done);
}

// Lets pending input and redraws through.
inline void Settle() {
    Guikit::Settle();
}

// Shows `window`, waits for it to be mapped and moves the pointer into
// `target`: without a window manager the X server gives keyboard focus to the
// window under the pointer.
inline bool ShowAndPoint(wxTopLevelWindow& window, wxWindow* target) {
    window.Show();
    window.Raise();
    if (!RunUntil([&] { return target->IsShownOnScreen(); })) return false;
    Settle();
    wxUIActionSimulator sim;
    sim.MouseMove(target->GetScreenRect().GetPosition() + wxPoint(4, 4));
    Settle();
    target->SetFocus();
    Settle();
    return true;
}

}  // namespace RealInput

#include <wx/checklst.h>
#include <wx/renderer.h>

namespace RealInput {

// Clicks the check box of `item` in a check list, where GTK draws it: the
// first column, as wide as the native check box.
inline bool ClickCheckBox(wxCheckListBox* list, int item) {
    const int boxWidth = wxRendererNative::Get().GetCheckBoxSize(list).GetWidth();
    const wxSize client = list->GetClientSize();
    for (int y = 0; y < client.GetHeight(); ++y) {
        const wxPoint point(boxWidth / 2 + 2, y);
        if (list->HitTest(point) != item) continue;
        wxUIActionSimulator sim;
        sim.MouseMove(list->ClientToScreen(point + wxPoint(0, 4)));
        Settle();
        sim.MouseClick();
        Settle();
        return true;
    }
    return false;
}

}  // namespace RealInput
