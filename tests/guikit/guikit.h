// GUI test harness. Every *_gui_test executable links tolvane_guikit, which
// brings its main: wx is started once for the process (on the Xvfb display
// that scripts/run-tests provides), and then every test runs on the
// user-interface thread.
//
// In every test:
// - a wx assert, a wxLogError, and a GLib warning or critical fail the test;
// - ShowMessageBox never shows a box: it takes the next scripted answer and
//   records the box; a box with no answer left fails the test, and answers
//   left unused at the end of a test fail it too;
// - a wx message dialog shown without ShowMessageBox fails the test and is
//   answered wxID_CANCEL without being shown.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialogs/message_box/message_box.h"

class wxDialog;
class wxTextEntry;
class wxTopLevelWindow;
class wxWindow;

namespace Guikit {

// Fails the running test (or the run, outside a test) with `what`.
void Fail(const std::string& what);

// Runs `body` and returns the failure messages it reported, instead of
// failing the test with them (for tests of what must fail).
std::vector<std::string> FailuresOf(const std::function<void()>& body);

// ---- modal dialogs
// A guard against hangs, not a timing check: long enough for a whole wizard
// walk on a loaded two-core machine under the sanitizers.
constexpr int kWatchdogSeconds = 120;

// While any modal dialog is open, a watchdog runs: if the outermost one is
// still open kWatchdogSeconds after it opened, the test fails and the
// watchdog ends the innermost dialog with wxID_ABORT, then the next one
// every 100 ms, until none is left.
//
// Shows `dialog` modally and returns ShowModal's result. `whileShown` runs
// once, from the dialog's modal loop, once the dialog is ready (the work it
// does after its first paint has run: DialogManners::AfterFirstPaint): it
// clicks, types or checks, and normally ends the dialog. `watchdogSeconds`
// replaces the watchdog's time for this dialog.
int RunModal(wxDialog& dialog, std::function<void()> whileShown, int watchdogSeconds = kWatchdogSeconds);

// For dialogs that code under test shows itself: `action` runs (from the
// dialog's own modal loop, once it is ready) on the next modal dialog to
// open; several calls serve successive dialogs in order. Actions left unused
// fail the test.
void OnNextModal(std::function<void(wxDialog&)> action);

// The dialogs now inside ShowModal, outermost first.
const std::vector<wxDialog*>& OpenModals();

// `shown` as a T; when it is another dialog the test fails, that dialog ends
// with wxID_ABORT and the result is null.
template <typename T>
T* ShownAs(wxDialog& shown) {
    auto* dialog = dynamic_cast<T*>(&shown);
    if (dialog == nullptr) {
        Fail(std::string("expected ") + typeid(T).name() + ", got \"" + shown.GetTitle().utf8_string() + "\"");
        shown.EndModal(wxID_ABORT);
    }
    return dialog;
}

// ---- what a user does
// A click on a button (or any control that sends wxEVT_BUTTON); fails the
// test instead when the control is disabled or hidden, as a user could not.
void Click(wxWindow* button);
// Typing `text` at the end of an edit, one character at a time: the edit's
// maximum length stops it as it stops a user.
void Type(wxTextEntry* edit, const wxString& text);
// The Escape key, as the top-level window of `window` receives it.
void PressEscape(wxWindow* window);
// The close box of the window's title bar.
void CloseBox(wxTopLevelWindow& window);
// A box of the toolkit's own over `parent`, modal and on screen, answered with
// the real Enter key (of the X server) once it has the keyboard: the focus
// then goes back to `parent` as the window manager hands it back after a
// real message box. Returns the box's result (wxID_OK).
int AnswerBoxWithEnter(wxWindow& parent);

// ---- events as a control emits them
// Sends one event of `type`, with the object type wx uses for it (command,
// list, scroll, spin, date, mouse, key, book, init-dialog), from `source`
// through the source's own handler chain.
void Fire(wxWindow* source, wxEventType type);

// ---- waiting for the toolkit
// Runs the event loop until `done` holds; false if it never did within about
// three seconds (a bound on a wait, not a measured time).
bool RunUntil(const std::function<bool()>& done);
// Runs the event loop until `done` holds; after about `seconds` fails the
// test with "timed out waiting for <what>" and returns false. For waits on
// workers that talk to servers and tokens, which may take longer than
// RunUntil's bound.
bool WaitUntil(const std::function<bool()>& done, const std::string& what, int seconds = 20);
// Lets pending input, timers and redraws through (about 150 ms).
void Settle();

// ---- message boxes
// Appends answers (wxYES, wxNO, wxOK, wxCANCEL) for the next message boxes.
void ScriptMessageBoxes(std::vector<int> answers);
// Appends an answer that first runs `action` while the box is up and then
// lets the event loop run for `pumpMs`, as a box on screen would: timers of
// the windows behind it fire meanwhile.
void ScriptMessageBoxAction(int answer, std::function<void()> action, int pumpMs);
// The boxes shown so far in this test, oldest first.
const std::vector<MessageBoxRequest>& ShownMessageBoxes();

}  // namespace Guikit
