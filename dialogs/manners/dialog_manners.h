// What every dialog of the program does on a desktop, in one place for all of
// them, whichever class builds it:
// - a modal dialog opens centred over the window that asked for it, all of it
//   on that window's screen (message boxes are placed by the toolkit), at the
//   size its layout gave it whatever frame the window manager draws, and it
//   keeps its centre when it changes its size while it is open;
// - keys typed before it shows a field to take them land in its first field
//   (type_ahead.h);
// - a paste into a field with a length limit is cut to the limit, as typing
//   is (the toolkit would drop the whole paste).
#pragma once

#include <wx/gdicmn.h>

class wxTextCtrl;
class wxTopLevelWindow;
class wxWindow;

namespace DialogManners {

// Once per process, after the toolkit has started; later calls do nothing.
void Install();

// Before `window` first shows: its inside keeps the size it has now, whatever
// frame the window manager draws around it. Until the manager has framed a
// window the toolkit guesses the frame (none for a process's first window of
// its kind) and, when the guess is wrong, keeps the outer size and shrinks
// the inside below what the controls need (a button a few pixels high).
void KeepClientSize(wxTopLevelWindow& window);

// Centres `window` over `owner` (on the screen when null), kept on screen,
// each as the user sees it: with the frame the window manager drew, once it
// has drawn one.
void PlaceOver(wxTopLevelWindow& window, const wxWindow* owner);

// Where a top-level window is on the screen with its frame, as far as the
// display knows now; the toolkit's own record for a window not shown.
wxRect SeenRect(const wxWindow& window);

// Pastes the clipboard's text into `field`, cut to the field's length limit,
// and says so in a message box once the paste is done (a cut PIN is not the
// one the user meant). False when the field has no limit or the text fits:
// the toolkit's own paste then goes on.
bool PasteWithinLimit(wxTextCtrl& field);

}  // namespace DialogManners
