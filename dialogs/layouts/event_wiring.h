#pragma once

#include <wx/event.h>

// Connects (or disconnects) one event of a control to a handler of the dialog.
// Each layout lists its connections once and runs the list both ways, so the
// destructor removes exactly what the constructor added.
inline void WireEvent(bool connect, wxEvtHandler* source, wxEventType type, wxObjectEventFunction handler,
                      wxEvtHandler* sink) {
    if (connect)
        source->Connect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink);
    else
        source->Disconnect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink);
}

#include <algorithm>

#include <wx/spinctrl.h>

// Gives a spin control the width a layout asks for, but never less than its
// natural width: GTK complains about a spin button squeezed below it.
inline void SetSpinWidth(wxSpinCtrl* spin, int width) {
    spin->SetMinSize(wxSize(std::max(width, spin->GetBestSize().GetWidth()), -1));
}
