#include "client/busy_cursor.h"

#include <wx/utils.h>

namespace Varnock {
namespace {

// Scopes live on the user-interface thread only.
BusyCursorScope* innermost = nullptr;

}  // namespace

BusyCursorScope::BusyCursorScope() : outer_(innermost) {
    innermost = this;
    wxBeginBusyCursor();
}

void BusyCursorScope::End() {
    if (!showing_) return;
    showing_ = false;
    wxEndBusyCursor();
    // Scopes end in reverse order, except for one ended early by a box: take
    // this one out of the chain wherever it is.
    for (BusyCursorScope** link = &innermost; *link != nullptr; link = &(*link)->outer_) {
        if (*link == this) {
            *link = outer_;
            break;
        }
    }
}

bool EndInnermostBusyCursor() {
    if (innermost == nullptr) return false;
    innermost->End();
    return true;
}

}  // namespace Varnock
