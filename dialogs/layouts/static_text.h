#pragma once

#include <wx/stattext.h>

// A static text as every layout makes it: wrapped at once, at `wrap` pixels or
// (-1) not at all.
inline wxStaticText* NewStaticText(wxWindow* parent, const wxString& text, const wxSize& size = wxDefaultSize,
                                   int wrap = -1) {
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, size);
    label->Wrap(wrap);
    return label;
}
