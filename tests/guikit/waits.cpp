// Waiting for the toolkit: GTK maps, draws and delivers input on its own
// schedule, so tests run the event loop until what they wait for holds.
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>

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

bool WaitUntil(const std::function<bool()>& done, const std::string& what, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(5);
    }
    wxTheApp->Yield(true);
    if (done()) return true;
    Fail("timed out waiting for " + what);
    return false;
}

void Settle() {
    for (int i = 0; i < 15; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

}  // namespace Guikit
