// What every layout class shares.
//
// A layout class (a bare CamelCase name derived from wxDialog) builds its
// controls into public member pointers in its constructor, lays them out with
// local sizers, and connects control events to virtual handlers whose own body
// is `event.Skip()`, so that an implementation class overrides them by name.
//
// Conventions:
// - Each class has one private `LinkEvents(LayoutEvents&&)` that names every
//   connection once, in the order the handlers are declared; the constructor
//   calls `LinkEvents(LayoutEvents(this, true))` and the destructor
//   `LinkEvents(LayoutEvents(this, false))`, so the two never drift apart.
// - A stock button (wxID_OK, wxID_CANCEL) whose handler lets the event pass
//   ends the modal dialog through wxDialog's own button handling.
// - The close box and Escape click the wxID_CANCEL button (its handler runs),
//   or with no such button the close box ends the dialog with wxID_CANCEL and
//   Escape does nothing. An implementation whose Cancel handler must not run
//   for the close box adds its own close handler.
// - Sizer flags that wx 3.2 asserts on (wxEXPAND with an alignment, an
//   alignment along a box's own direction) are left out; they never had an
//   effect.
// - Images are XPM data compiled in (layout_images.h).
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxSizer;
class wxStaticText;
class wxWindow;

class LayoutEvents {
public:
    // `sink` is the dialog whose handlers are called.
    LayoutEvents(wxEvtHandler* sink, bool connect) : sink_(sink), connect_(connect) {}

    // Connects (or disconnects) `handler` for events of `type` on `source`.
    void Link(wxWindow* source, wxEventType type, wxObjectEventFunction handler);

private:
    wxEvtHandler* sink_;
    bool connect_;
};

// A static text as every layout makes it: a child of the dialog with its own
// identifier, wrapped at once at `wrap` pixels (-1: never wrapped). A width in
// `size` is a minimum: a longer text keeps the width it needs.
wxStaticText* NewStaticText(wxWindow* dialog, const wxString& label, const wxSize& size = wxDefaultSize,
                            long style = 0, int wrap = -1);

// Gives `control` the minimum width a layout asks for, but never less than its
// content needs: a width that fitted another toolkit's font would cut the
// text in GTK's.
void SetMinWidthAtLeast(wxWindow* control, int width);

// The flexible space between a layout's rows: a spacer of at least
// `minHeight` pixels (-1: none) that takes `proportion` of any extra height.
// A spacer, not an empty sizer: wx counts an empty sizer as hidden and drops
// its minimum height and proportion.
void AddSpacingRow(wxSizer* sizer, int minHeight, int proportion);
