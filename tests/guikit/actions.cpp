// User actions and control events, sent the way wx itself sends them.
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dateevt.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/sizer.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <memory>

#include "tests/guikit/guikit.h"

namespace Guikit {
namespace {

bool IsOneOf(wxEventType type, std::initializer_list<wxEventType> types) {
    for (wxEventType t : types)
        if (t == type) return true;
    return false;
}

// Builds the event class that belongs to the type. wx finds a handler by event type and then casts
// the event to the class that handler takes, so a type paired with the wrong class would have its
// handler read members that are not there. A type with a class of its own needs a branch before
// the final wxCommandEvent fallback.
std::unique_ptr<wxEvent> MakeEvent(wxWindow* source, wxEventType type) {
    int id = source->GetId();
    if (type == wxEVT_INIT_DIALOG) return std::make_unique<wxInitDialogEvent>(id);
    if (IsOneOf(type, {wxEVT_LIST_BEGIN_DRAG,        wxEVT_LIST_BEGIN_RDRAG,     wxEVT_LIST_BEGIN_LABEL_EDIT,
                       wxEVT_LIST_END_LABEL_EDIT,    wxEVT_LIST_DELETE_ITEM,     wxEVT_LIST_DELETE_ALL_ITEMS,
                       wxEVT_LIST_ITEM_SELECTED,     wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_KEY_DOWN,
                       wxEVT_LIST_INSERT_ITEM,       wxEVT_LIST_COL_CLICK,       wxEVT_LIST_ITEM_RIGHT_CLICK,
                       wxEVT_LIST_ITEM_MIDDLE_CLICK, wxEVT_LIST_ITEM_ACTIVATED,  wxEVT_LIST_ITEM_FOCUSED,
                       wxEVT_LIST_COL_RIGHT_CLICK,   wxEVT_LIST_COL_BEGIN_DRAG,  wxEVT_LIST_COL_DRAGGING,
                       wxEVT_LIST_COL_END_DRAG,      wxEVT_LIST_CACHE_HINT,      wxEVT_LIST_ITEM_CHECKED,
                       wxEVT_LIST_ITEM_UNCHECKED}))
        return std::make_unique<wxListEvent>(type, id);
    if (IsOneOf(type, {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                       wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                       wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}))
        return std::make_unique<wxScrollEvent>(type, id);
    if (IsOneOf(type, {wxEVT_SPINCTRL, wxEVT_SPIN, wxEVT_SPIN_UP, wxEVT_SPIN_DOWN}))
        return std::make_unique<wxSpinEvent>(type, id);
    // The event carries the current time, not the date the source control shows.
    if (type == wxEVT_DATE_CHANGED) return std::make_unique<wxDateEvent>(source, wxDateTime::Now(), type);
    // Mouse events take no window id here; Fire fills it in afterwards.
    if (IsOneOf(type, {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                       wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_ENTER_WINDOW,
                       wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL}))
        return std::make_unique<wxMouseEvent>(type);
    if (IsOneOf(type, {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR, wxEVT_CHAR_HOOK}))
        return std::make_unique<wxKeyEvent>(type);
    // The page numbers stay at their default, wxNOT_FOUND.
    if (IsOneOf(type, {wxEVT_NOTEBOOK_PAGE_CHANGED, wxEVT_NOTEBOOK_PAGE_CHANGING}))
        return std::make_unique<wxBookCtrlEvent>(type, id);
    return std::make_unique<wxCommandEvent>(type, id);
}

}  // namespace

// Handlers run inside HandleWindowEvent, so their effects can be checked as soon as this returns.
// The id is set for the event classes built without one, since handlers bound to an id would not
// match otherwise.
void Fire(wxWindow* source, wxEventType type) {
    std::unique_ptr<wxEvent> event = MakeEvent(source, type);
    event->SetId(source->GetId());
    event->SetEventObject(source);
    source->HandleWindowEvent(*event);
}

// An event sent straight to a window reaches its handlers even when the window is disabled, so the
// state a real user would be stopped by is tested first.
void Click(wxWindow* button) {
    if (!button->IsEnabled() || !button->IsShown()) {
        Fail("click on a disabled or hidden control: " + button->GetLabel().ToStdString());
        return;
    }
    Fire(button, wxEVT_BUTTON);
}

// Appends one character at a time after the existing text: typing "abc" into an empty entry passes
// through "a", "ab" and "abc", and change handlers see each step.
void Type(wxTextEntry* edit, const wxString& text) {
    for (wxUniChar c : text) edit->AppendText(wxString(c));
}

// Builds its own event because the key events from MakeEvent carry no key code. The char hook
// travels up from the window to its parents, so a dialog can act on Escape wherever the focus is.
void PressEscape(wxWindow* window) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(window);
    window->HandleWindowEvent(key);
}

// Close is not forced, so a close handler may veto it and leave the window open.
void CloseBox(wxTopLevelWindow& window) {
    window.Close();
}

// Returns wxID_OK when Enter reached the button, or wxID_ABORT when the box never got the
// keyboard.
int AnswerBoxWithEnter(wxWindow& parent) {
    wxDialog box(&parent, wxID_ANY, "Box");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(&box, wxID_OK, "OK"), 0, wxALL, 20);
    box.SetSizerAndFit(column);
    box.SetAffirmativeId(wxID_OK);
    // Over its parent, so that without a window manager (where the keyboard
    // goes to the window under the pointer) the pointer on the box is on the
    // parent again once the box has gone.
    box.Move(parent.GetScreenPosition() + parent.FromDIP(wxPoint(8, 8)));
    // Registered before ShowModal, which does not return until the box ends. Capturing the box by
    // reference works because it outlives that call.
    OnNextModal([&box](wxDialog&) {
        wxUIActionSimulator input;
        input.MouseMove(box.GetScreenRect().GetPosition() + box.GetSize() / 2);
        // Without a window manager nobody hands a new window the keyboard.
        box.Raise();
        // FindFocus is null while none of the program's windows has the focus. Comparing top-level
        // parents accepts focus on the button inside the box. Enter sent too early could land in
        // another window.
        const bool ready = RunUntil([&box] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus != nullptr && wxGetTopLevelParent(focus) == &box;
        });
        if (!ready) {
            Fail("the box did not get the keyboard");
            // Without this, ShowModal would go on waiting for an Enter that is not sent.
            box.EndModal(wxID_ABORT);
            return;
        }
        input.Char(WXK_RETURN);
    });
    return box.ShowModal();
}

}  // namespace Guikit
