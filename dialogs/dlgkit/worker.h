// One worker thread of a dialog: started with a body that returns an exit
// code, polled from the dialog's timer, joined before the dialog goes.
// Workers never touch a window: they read the dialog's inputs and write its
// results, and the user-interface thread reads those once the worker has ended.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class wxWindow;

namespace Dlgkit {

class Worker {
public:
    // What ExitCode gives while the thread runs.
    static constexpr int kStillActive = 259;

    Worker() = default;
    ~Worker();  // joins
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Joins a worker that has ended, then starts `body`. False while one is
    // still active (nothing is started).
    bool Start(std::function<int()> body);
    // A thread was started and not joined yet.
    bool HasThread() const { return thread_.joinable(); }
    bool IsActive() const { return active_.load(std::memory_order_acquire); }
    // kStillActive while active; else the last body's result (0 before any).
    int ExitCode() const;
    // Waits for the thread (if any) and returns its exit code.
    int Join();

private:
    std::thread thread_;
    std::atomic<bool> active_{false};
    std::atomic<int> exitCode_{0};
};

// While one lives (on the user-interface thread): every window open now
// takes no input, and once the time is long enough to notice, a small
// "Please wait..." notice with a moving bar shows over `over` (none when
// null). Scopes nest: only the outermost one disables and shows; its end
// gives the windows their input back and the focus to the control that had
// it, and each window its own focused control again (a window that got the
// focus back meanwhile, when a box had just closed, would have none). A handler holds one across its steps of token or server work, so that
// the window does not flicker between them.
class BusyScope {
public:
    explicit BusyScope(wxWindow* over = nullptr);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // True while any scope lives.
    static bool Active();

private:
    class KeptFocus;
    struct State;
    std::unique_ptr<State> state_;  // of the outermost scope only
};

// Runs `body` on a worker thread while the calling user-interface thread
// keeps every window painted: the windows take no input meanwhile (a
// BusyScope over `over`, unless one lives already), and the caller shows
// that it is busy (its busy cursor). For token and network work that would
// otherwise freeze the program. The body touches no window.
// Returns the body's result.
int RunWhileBusy(std::function<int()> body, wxWindow* over = nullptr);

}  // namespace Dlgkit
