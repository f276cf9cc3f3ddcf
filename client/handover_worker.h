// The worker of a dialog that waits for a server: one joinable thread that
// runs a pass whenever the user-interface thread hands it the turn. The
// hand-over flag says who owns the shared results: true, the user-interface
// thread (the worker waits); false, the worker (it runs one pass and sets the
// flag last). The worker touches no window.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class wxDialog;
class wxTimer;

namespace Varnock {

class HandOverWorker {
public:
    // Milliseconds the worker waits between looks at its flags.
    static constexpr int kIdleSleep = 100;

    // `pass` runs on the worker thread.
    explicit HandOverWorker(std::function<void()> pass);
    ~HandOverWorker() { Stop(); }
    HandOverWorker(const HandOverWorker&) = delete;
    HandOverWorker& operator=(const HandOverWorker&) = delete;

    // Starts the thread unless it was started before.
    void Start();
    // The user-interface thread's turn ends: the worker runs one pass.
    void HandOver() { resultReady_ = false; }
    bool ResultReady() const { return resultReady_; }
    // The dialog is ending: the worker stops at its next look.
    void Close() { closing_ = true; }
    bool Closing() const { return closing_; }
    // True until the thread has left its loop (false before Start).
    bool Running() const { return running_; }
    // Close, and wait for the thread.
    void Stop();

    // What the dialog's timer does on a tick: end the dialog (closing, and
    // the thread has ended), look again later (closing, or the worker's
    // turn), or read the results.
    enum class Tick { kEnd, kWait, kResults };
    Tick NextTick() const {
        if (closing_) return running_ ? Tick::kWait : Tick::kEnd;
        return resultReady_ ? Tick::kResults : Tick::kWait;
    }

    // For the pass: sleeps about `ms`, looking at the closing flag; false
    // once it is set.
    bool Sleep(int ms) const;

private:
    void Entry();

    std::function<void()> pass_;
    std::atomic<bool> resultReady_{true};
    std::atomic<bool> closing_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The first step of a waiting dialog's timer: ends the dialog with 5101 once
// it is closing and the worker has stopped, or fires the one-shot timer again
// in 100 ms while the worker has the turn (or is still stopping). True when
// the results are the dialog's to read.
bool ResultsOnThisTick(const HandOverWorker& worker, wxDialog& dialog, wxTimer& timer);

}  // namespace Varnock
