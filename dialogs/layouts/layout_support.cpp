#include "dialogs/layouts/layout_support.h"

#include <wx/debug.h>
#include <wx/window.h>

void LayoutEvents::Link(wxWindow* source, wxEventType type, wxObjectEventFunction handler) {
    if (connect_) {
        source->Connect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
        return;
    }
    bool removed = source->Disconnect(wxID_ANY, wxID_ANY, type, handler, nullptr, sink_);
    wxASSERT_MSG(removed, "a layout disconnected an event it had not connected");
}
