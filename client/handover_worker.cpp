/*
 * Runs a dialog's passes on one thread that takes turns with the user-interface thread, and turns
 * a tick of the dialog's timer into its end, another wait or a read of the results.
 */
#include "client/handover_worker.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Varnock {

HandOverWorker::HandOverWorker(std::function<void()> pass) : pass_(std::move(pass)) {}

void HandOverWorker::Start() {
    if (thread_.joinable()) return;
    // Set before the thread exists: a tick after an early Close would otherwise see no running
    // thread and end the dialog too soon.
    running_ = true;
    thread_ = std::thread([this] { Entry(); });
}

void HandOverWorker::Stop() {
    Close();
    if (thread_.joinable()) thread_.join();
}

bool HandOverWorker::Sleep(int ms) const {
    // Slept in slices, so closing is noticed early: 250 ms goes as 100, 100 and 50.
    for (int slept = 0; slept < ms && !closing_; slept += kIdleSleep)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kIdleSleep, ms - slept)));
    return !closing_;
}

void HandOverWorker::Entry() {
    // The idle wait looks at the closing flag too: a dialog that ends while
    // the worker waits for its turn must see the thread end.
    while (!closing_) {
        if (resultReady_) {
            Sleep(kIdleSleep);
            continue;
        }
        pass_();
        resultReady_ = true;
    }
    running_ = false;
}

bool ResultsOnThisTick(const HandOverWorker& worker, wxDialog& dialog, wxTimer& timer) {
    switch (worker.NextTick()) {
        case HandOverWorker::Tick::kEnd:
            if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
            return false;
        case HandOverWorker::Tick::kWait:
            timer.StartOnce(100);
            return false;
        case HandOverWorker::Tick::kResults:
            break;
    }
    return true;
}

}  // namespace Varnock
