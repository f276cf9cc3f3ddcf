/*
 * Runs one function at a time on a background thread and keeps its exit code for the owner.
 */
#include "account/dlgkit/worker.h"

namespace Dlgkit {

Worker::~Worker() {
    Join();
}

bool Worker::Start(std::function<int()> body) {
    if (IsActive()) return false;
    // A finished thread stays joinable, and assigning over it would terminate the program.
    Join();
    active_.store(true, std::memory_order_release);
    thread_ = std::thread([this, body = std::move(body)] {
        int code = body();
        // Stored before active_ is cleared, so a reader who sees the worker idle gets this run's
        // code.
        exitCode_.store(code, std::memory_order_release);
        active_.store(false, std::memory_order_release);
    });
    return true;
}

int Worker::ExitCode() const {
    return IsActive() ? kStillActive : exitCode_.load(std::memory_order_acquire);
}

int Worker::Join() {
    if (thread_.joinable()) thread_.join();
    return exitCode_.load(std::memory_order_acquire);
}

}  // namespace Dlgkit
