// Driving the main window in tests: running the event loop until something
// has happened, and pictures of windows for a person to look at.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace AppTest {

// Runs the toolkit's events (WebKit's too) until `done` answers true; false
// when `timeout_ms` passed first.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 15000);
// Runs the events for `ms` milliseconds.
void PumpFor(int ms);

// With TOLVANE_PICTURE_DIR set, saves what the screen shows of the
// top-level window of `window` as <dir>/<name>.png.
void SavePicture(wxWindow* window, const std::string& name);

}  // namespace AppTest
