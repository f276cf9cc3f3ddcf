/*
 * Keeps the workers in one list under one mutex. StartWorker adds to it; the cancelling calls take
 * matching workers out under the lock, flag them, and join them after it is released. Whoever
 * takes a worker out is the one to join it, so no thread is joined twice. A worker that has ended
 * stays listed until the next StartWorker or a matching cancel.
 */
#include "app/worker_threads.h"

#include <cstdlib>
#include <list>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace App {
namespace {

struct Worker {
    const void* owner = nullptr;
    CancelFlag cancel;
    std::atomic<bool> ended{false};
    std::thread thread;
};

struct Registry {
    std::mutex mutex;
    std::list<std::shared_ptr<Worker>> workers;
};

Registry& TheRegistry() {
    // Never destroyed: workers may still be ending while statics go away.
    static Registry* registry = [] {
        auto* r = new Registry;
        std::atexit(CancelAllWorkers);
        return r;
    }();
    return *registry;
}

// Joins the threads taken out of the registry, except the caller's own.
void JoinAll(std::vector<std::shared_ptr<Worker>>& taken) {
    for (auto& worker : taken) {
        if (worker->thread.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself. Detached, it may finish its job, and the pointer its
            // own function holds keeps the flag alive until then.
            worker->thread.detach();
        } else if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

// Takes out the workers that match; with `cancel`, flags them first.
std::vector<std::shared_ptr<Worker>> Take(Registry& registry, bool (*match)(const Worker&, const void*),
                                          const void* owner, bool cancel) {
    std::vector<std::shared_ptr<Worker>> taken;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto it = registry.workers.begin(); it != registry.workers.end();) {
        if (match(**it, owner)) {
            if (cancel) (*it)->cancel.Set();
            taken.push_back(std::move(*it));
            it = registry.workers.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

}  // namespace

void CancelFlag::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    // Runs with the mutex held, so a waker must not call Set or SetWaker on this flag.
    if (waker_) waker_();
}

void CancelFlag::SetWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(mutex_);
    waker_ = std::move(waker);
}

bool StartWorker(const void* owner, WorkerJob job) {
    Registry& registry = TheRegistry();
    // Clears out ended workers so that the list does not grow; their jobs have returned, so the
    // join is short.
    auto ended = Take(
        registry, [](const Worker& w, const void*) { return w.ended.load(); }, nullptr, false);
    JoinAll(ended);

    auto worker = std::make_shared<Worker>();
    worker->owner = owner;
    // Held from the thread's start until it is listed, so a cancel cannot fall in between and miss
    // it.
    std::lock_guard<std::mutex> lock(registry.mutex);
    try {
        // The thread keeps its worker alive; it may end before it is listed.
        worker->thread = std::thread([worker, job = std::move(job)] {
            job(worker->cancel);
            worker->ended = true;
        });
    } catch (const std::system_error&) {
        return false;
    }
    registry.workers.push_back(std::move(worker));
    return true;
}

void CancelWorkers(const void* owner) {
    auto taken = Take(
        TheRegistry(), [](const Worker& w, const void* o) { return w.owner == o; }, owner, true);
    // Joined without the lock: a worker that calls StartWorker while it is awaited would otherwise
    // block for good.
    JoinAll(taken);
}

void CancelAllWorkers() {
    auto taken = Take(
        TheRegistry(), [](const Worker&, const void*) { return true; }, nullptr, true);
    JoinAll(taken);
}

size_t RunningWorkers() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    size_t count = 0;
    for (const auto& worker : registry.workers) count += worker->ended ? 0 : 1;
    return count;
}

}  // namespace App
