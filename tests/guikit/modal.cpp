// Modal dialogs under test: which are open, what runs in them, and a
// watchdog that ends a modal loop nobody ends, so a broken test fails
// instead of hanging the run.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "dialogs/manners/first_paint.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/harness.h"

namespace Guikit {
namespace {

// Armed while any modal dialog is open: when it fires, it fails the test and
// ends the innermost dialog, then the next one every 100 ms, until none is left.
class Watchdog : public wxTimer {
public:
    void Arm(int seconds, const wxString& dialog) {
        seconds_ = seconds;
        dialog_ = dialog;
        fired_ = false;
        StartOnce(seconds * 1000);
    }
    void Notify() override;
    bool Fired() const { return fired_; }

private:
    int seconds_ = 0;
    wxString dialog_;
    bool fired_ = false;
};

struct ModalState {
    std::vector<wxDialog*> open;
    std::deque<std::function<void(wxDialog&)>> actions;
    int watchdogSeconds = kWatchdogSeconds;
    Watchdog watchdog;
};

ModalState& State() {
    static ModalState state;
    return state;
}

void Watchdog::Notify() {
    if (!fired_) {
        fired_ = true;
        Fail("modal dialog \"" + dialog_.ToStdString() + "\" still open after " + std::to_string(seconds_) +
             " s; ended by the watchdog");
    }
    if (State().open.empty()) return;
    State().open.back()->EndModal(wxID_ABORT);
    StartOnce(100);
}

bool StillOpen(const wxDialog* dialog) {
    const std::vector<wxDialog*>& open = State().open;
    return std::find(open.begin(), open.end(), dialog) != open.end();
}

// Compares the pointer only: the dialog may be gone.
void DroppedAction(const wxDialog*) {
    if (!State().watchdog.Fired()) Fail("a modal dialog ended before its action could run");
}

class ModalTracker : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            Fail("message box shown without ShowMessageBox: " + box->GetMessage().ToStdString());
            return wxID_CANCEL;
        }
        ModalState& state = State();
        state.open.push_back(dialog);
        if (state.open.size() == 1) state.watchdog.Arm(state.watchdogSeconds, dialog->GetTitle());
        if (!state.actions.empty()) {
            // Queued now, so it runs from this dialog's own modal loop, and
            // after the work the dialog does once it is painted (its first
            // token reads), as a user acts on what the dialog then shows.
            // A dialog that ended first (its watchdog fired before it was
            // painted on a loaded machine) is gone: its action never runs.
            wxTheApp->CallAfter([dialog, action = std::move(state.actions.front())]() mutable {
                if (!StillOpen(dialog)) return DroppedAction(dialog);
                DialogManners::WhenStarted(*dialog, [dialog, action = std::move(action)] {
                    if (!StillOpen(dialog)) return DroppedAction(dialog);
                    action(*dialog);
                });
            });
            state.actions.pop_front();
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        ModalState& state = State();
        state.open.erase(std::remove(state.open.begin(), state.open.end(), dialog), state.open.end());
        if (state.open.empty()) state.watchdog.Stop();
    }
};

}  // namespace

const std::vector<wxDialog*>& OpenModals() {
    return State().open;
}

void OnNextModal(std::function<void(wxDialog&)> action) {
    State().actions.push_back(std::move(action));
}

int RunModal(wxDialog& dialog, std::function<void()> whileShown, int watchdogSeconds) {
    int outerSeconds = std::exchange(State().watchdogSeconds, watchdogSeconds);
    if (whileShown) {
        // Ahead of any action queued for later dialogs: this one opens first.
        State().actions.push_front([whileShown = std::move(whileShown)](wxDialog&) { whileShown(); });
    }
    int result = dialog.ShowModal();
    State().watchdogSeconds = outerSeconds;
    return result;
}

void Harness::TrackModals() {
    static ModalTracker tracker;
    tracker.Register();
}

void Harness::FinishModalActions() {
    if (!State().actions.empty())
        Fail(std::to_string(State().actions.size()) + " action(s) for modal dialogs left unused");
    State().actions.clear();
}

}  // namespace Guikit
