// One worker thread of a dialog: started with a body that returns an exit
// code, polled from the dialog's timer, joined before the dialog goes.
// Workers never touch a window: they read the dialog's inputs and write its
// results, and the user-interface thread reads those once the worker has ended.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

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

// Runs `body` on a worker thread while the calling user-interface thread
// keeps every window painted: the windows take no input meanwhile, and the
// caller shows that it is busy (its busy cursor). For token and network work
// that would otherwise freeze the program. The body touches no window.
// Returns the body's result.
int RunWhileBusy(std::function<int()> body);

}  // namespace Dlgkit
