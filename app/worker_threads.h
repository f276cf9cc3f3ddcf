// The threads that carry the program's HTTPS work: one per request, each
// tagged with its owner, so that an owner can end its requests before it
// goes and the program can end them all when it exits. An ended worker never
// calls back.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

namespace App {

// Set once to ask a worker to stop; also wakes the transfer it waits on.
class CancelFlag {
public:
    bool IsSet() const { return set_.load(); }
    void Set();
    // The wake-up of the transfer in progress (null when none); called under
    // the flag's lock, so it never runs after the transfer detached it.
    void SetWaker(std::function<void()> waker);

private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::function<void()> waker_;
};

using WorkerJob = std::function<void(CancelFlag& cancel)>;

// Runs `job` on a new thread tagged with `owner`. False when no thread could
// be started (the job never runs).
bool StartWorker(const void* owner, WorkerJob job);

// Cancels the workers of `owner` and waits for them to end. Called from one
// of those workers, that worker is only flagged.
void CancelWorkers(const void* owner);

// Cancels every worker and waits for all of them (the program's exit). Also
// runs at process exit.
void CancelAllWorkers();

// Workers started and not yet ended.
size_t RunningWorkers();

}  // namespace App
