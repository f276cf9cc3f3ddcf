// The lock block that heads a token handle's state and a vault client's
// session: a busy flag and a recursive critical section. Each public
// operation holds it for its whole length (StateLockGuard); an operation that
// calls another one of the same owner re-enters it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace Varnock {

struct StateLock {
    // Set while any caller holds the lock. Readable without the lock.
    std::atomic<bool> busy{false};
    std::recursive_mutex section;
    // Nesting of the holders on the owning thread; only touched inside the
    // section, so that an inner holder leaving does not clear busy.
    int depth = 0;
};

// Scoped holder: enters the section and sets the busy flag when there is a
// lock; Release (or the destructor) undoes both, once.
class StateLockGuard {
public:
    explicit StateLockGuard(StateLock* lock) : lock_(lock) {
        if (lock_ != nullptr) {
            lock_->section.lock();
            ++lock_->depth;
            lock_->busy = true;
        }
    }
    ~StateLockGuard() { Release(); }
    StateLockGuard(const StateLockGuard&) = delete;
    StateLockGuard& operator=(const StateLockGuard&) = delete;

    void Release() {
        if (lock_ != nullptr) {
            if (--lock_->depth == 0) lock_->busy = false;
            lock_->section.unlock();
            lock_ = nullptr;
        }
    }

private:
    StateLock* lock_;
};

// Frees the lock block and clears the owner's pointer to it.
inline void DeleteStateLock(std::unique_ptr<StateLock>& lock) {
    lock.reset();
}

}  // namespace Varnock
