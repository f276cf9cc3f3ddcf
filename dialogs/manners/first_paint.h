// Work a window does once it is on screen. A dialog that reads a token (or
// waits for anything else) before its first paint leaves on screen whatever
// was there before (the window that opened it) until the reading ends; given
// here, the reading waits for the dialog's first paint instead.
#pragma once

#include <functional>

class wxWindow;

namespace DialogManners {

// Runs `work` once, from the event loop, after `window` was first painted
// (or, should no paint come, as for a window hidden behind another, a second
// after it showed). Works given for the same paint run in the order given.
// Until they have run, the window is starting. Nothing runs when the window
// goes first.
void AfterFirstPaint(wxWindow& window, std::function<void()> work);

// Runs `then` at once when `window` is not starting, else right after its
// first-paint work has run (before anything that work queued for later).
void WhenStarted(const wxWindow& window, std::function<void()> then);

}  // namespace DialogManners
