/*
 * Does the work the layout constructors share: connecting or disconnecting handlers, making static
 * texts with a minimum width, and adding flexible spacing rows.
 */
#include "dialogs/layouts/layout_support.h"

#include <wx/debug.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <algorithm>

void LayoutEvents::Link(wxWindow* source, wxEventType type, wxObjectEventFunction handler) {
    if (connect_) {
        source->Connect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
        return;
    }
    // Disconnect finds an entry only if its arguments equal those given to Connect.
    bool removed = source->Disconnect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
    wxASSERT_MSG(removed, "a layout disconnected an event it had not connected");
}

wxStaticText* NewStaticText(wxWindow* dialog, const wxString& label, const wxSize& size, long style,
                            int wrap) {
    auto* text = new wxStaticText(dialog, wxID_ANY, label, wxDefaultPosition, size, style);
    // Wrapping comes first because the best size measured for the minimum width must be that of
    // the wrapped text.
    text->Wrap(wrap);
    if (size.GetWidth() > 0) SetMinWidthAtLeast(text, size.GetWidth());
    return text;
}

void SetMinWidthAtLeast(wxWindow* control, int width) {
    control->SetMinSize(wxSize(std::max(width, control->GetBestSize().GetWidth()), -1));
}

void AddSpacingRow(wxSizer* sizer, int minHeight, int proportion) {
    sizer->Add(0, std::max(minHeight, 0), proportion, wxEXPAND);
}
