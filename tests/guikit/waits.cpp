// Waiting for the toolkit: GTK maps, draws and delivers input on its own
// schedule, so tests run the event loop until what they wait for holds.
#include <wx/app.h>
#include <wx/utils.h>

#include "tests/guikit/guikit.h"

namespace Guikit {

bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(10);
    }
    wxTheApp->Yield(true);
    return done();
}

void Settle() {
    for (int i = 0; i < 15; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

}  // namespace Guikit
