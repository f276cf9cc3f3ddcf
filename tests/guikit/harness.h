// The harness's own wiring between its files (not for tests).
#pragma once

namespace Guikit::Harness {

// Before wx starts: GLib log writer. After: wx assert handler and log target.
void WatchGlibLog();
void WatchWx();

// Modal-dialog tracking (wxModalDialogHook), for the whole run; actions
// queued for modal dialogs are checked at each test end.
void TrackModals();
void FinishModalActions();

// Message-box script: reset at each test start, checked at each test end.
void StartMessageBoxScript();
void FinishMessageBoxScript();

}  // namespace Guikit::Harness
