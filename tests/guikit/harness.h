// The harness's own wiring between its files (not for tests).
#pragma once

namespace Guikit::Harness {

// Before wx starts: GLib log writer. After: wx assert handler and log target.
void WatchGlibLog();
void WatchWx();

// Modal-dialog tracking (wxModalDialogHook), for the whole run.
void TrackModals();

// Message-box script: reset at each test start, checked at each test end.
void StartMessageBoxScript();
void FinishMessageBoxScript();

}  // namespace Guikit::Harness
