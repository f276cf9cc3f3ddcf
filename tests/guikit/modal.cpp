// Modal dialogs under test: which are open, and a watchdog that ends a modal
// loop nobody ends, so a broken test fails instead of hanging the run.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <algorithm>
#include <string>

#include "tests/guikit/guikit.h"
#include "tests/guikit/harness.h"

namespace Guikit {
namespace {

std::vector<wxDialog*>& Open() {
    static std::vector<wxDialog*> open;
    return open;
}

class ModalTracker : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            Fail("message box shown without ShowMessageBox: " + box->GetMessage().ToStdString());
            return wxID_CANCEL;
        }
        Open().push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        auto& open = Open();
        open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
    }
};

class Watchdog : public wxTimer {
public:
    Watchdog(wxDialog& dialog, int seconds) : dialog_(dialog), seconds_(seconds) {
        StartOnce(seconds * 1000);
    }

    void Notify() override {
        if (!fired_) {
            fired_ = true;
            Fail("modal dialog \"" + dialog_.GetTitle().ToStdString() + "\" still open after " +
                 std::to_string(seconds_) + " s; ended by the watchdog");
        }
        if (!Open().empty()) Open().back()->EndModal(wxID_ABORT);
        if (dialog_.IsModal()) StartOnce(100);
    }

private:
    wxDialog& dialog_;
    int seconds_;
    bool fired_ = false;
};

}  // namespace

const std::vector<wxDialog*>& OpenModals() {
    return Open();
}

int RunModal(wxDialog& dialog, std::function<void()> whileShown, int watchdogSeconds) {
    Watchdog watchdog(dialog, watchdogSeconds);
    if (whileShown) wxTheApp->CallAfter(std::move(whileShown));
    return dialog.ShowModal();
}

void Harness::TrackModals() {
    static ModalTracker tracker;
    tracker.Register();
}

}  // namespace Guikit
