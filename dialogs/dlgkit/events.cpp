/*
 * Defines the two event types and sends commands through the event queue, so PostCommand itself
 * runs no handler.
 */
#include "dialogs/dlgkit/events.h"

namespace Dlgkit {

wxDEFINE_EVENT(EVT_DLG_COMMAND, wxCommandEvent);
wxDEFINE_EVENT(EVT_DLG_LINK, LinkEvent);

void PostCommand(wxEvtHandler* target, int id) {
    if (target == nullptr) return;
    wxQueueEvent(target, new wxCommandEvent(EVT_DLG_COMMAND, id));
}

}  // namespace Dlgkit
