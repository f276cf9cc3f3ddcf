// The lock block that heads a token handle's state and a vault client's
// session: a busy flag and a recursive critical section. Each public
// operation holds it for its whole length (StateLockGuard).
#pragma once

#include <atomic>
#include <mutex>

namespace Varnock {

struct StateLock {
    std::atomic<bool> busy{false};  // set while a caller holds the lock
    std::recursive_mutex section;
};

// Scoped holder: enters the section and sets the busy flag when there is a
// lock; Release (or the destructor) undoes both, once.
class StateLockGuard {
public:
    explicit StateLockGuard(StateLock* lock) : lock_(lock) {
        if (lock_ != nullptr) {
            lock_->section.lock();
            lock_->busy = true;
        }
    }
    ~StateLockGuard() { Release(); }
    StateLockGuard(const StateLockGuard&) = delete;
    StateLockGuard& operator=(const StateLockGuard&) = delete;

    void Release() {
        if (lock_ != nullptr) {
            lock_->busy = false;
            lock_->section.unlock();
            lock_ = nullptr;
        }
    }

private:
    StateLock* lock_;
};

}  // namespace Varnock
