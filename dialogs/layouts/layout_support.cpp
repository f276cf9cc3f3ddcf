#include "dialogs/layouts/layout_support.h"

#include <wx/debug.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/window.h>

void LayoutEvents::Link(wxWindow* source, wxEventType type, wxObjectEventFunction handler) {
    if (connect_) {
        source->Connect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
        return;
    }
    bool removed = source->Disconnect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
    wxASSERT_MSG(removed, "a layout disconnected an event it had not connected");
}

wxStaticText* NewStaticText(wxWindow* dialog, const wxString& label, const wxSize& size, long style,
                            int wrap) {
    auto* text = new wxStaticText(dialog, wxID_ANY, label, wxDefaultPosition, size, style);
    text->Wrap(wrap);
    return text;
}

void AddEmptyBox(wxSizer* sizer, int minHeight, int proportion) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->SetMinSize(wxSize(-1, minHeight));
    sizer->Add(box, proportion, wxEXPAND);
}
