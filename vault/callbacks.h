// The two callbacks a vault client's owner installs: where server texts go,
// and whether a long network wait should go on.
#pragma once

#include <cstdint>
#include <mutex>

namespace Varnock {

// Shows one server text (UTF-8) with the status of the reply that carried it.
struct MessageSink {
    void* user_data = nullptr;
    void (*callback)(void* user_data, const char* text, uint32_t status) = nullptr;
};

// Returns false to end a long network wait.
struct CancelPoll {
    void* user_data = nullptr;
    bool (*poll)(void* user_data) = nullptr;
};

// The two as a dialog installs and restores them.
struct VaultCallbacks {
    MessageSink* sink = nullptr;
    CancelPoll* poll = nullptr;
};

// Where a client keeps its callbacks: the owner swaps them (a dialog puts in
// its own and restores the previous ones) while request threads read them.
// Both sit behind one short lock, so swapping the pair is one step and a
// reader never sees one half of one pair with the other half of another.
class CallbackPair {
public:
    VaultCallbacks Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pair_;
    }
    // Puts in the given pair and returns the one it replaced.
    VaultCallbacks Exchange(const VaultCallbacks& next) {
        std::lock_guard<std::mutex> lock(mutex_);
        const VaultCallbacks previous = pair_;
        pair_ = next;
        return previous;
    }
    template <typename T>
    void Set(T* VaultCallbacks::*member, T* callback) {
        std::lock_guard<std::mutex> lock(mutex_);
        pair_.*member = callback;
    }

private:
    mutable std::mutex mutex_;
    VaultCallbacks pair_;
};

// One half of a client's pair, assigned and read like the pointer it names.
template <typename T>
class CallbackRef {
public:
    CallbackRef(CallbackPair& pair, T* VaultCallbacks::*member) : pair_(pair), member_(member) {}
    CallbackRef(const CallbackRef&) = delete;
    CallbackRef& operator=(T* callback) {
        pair_.Set(member_, callback);
        return *this;
    }
    CallbackRef& operator=(const CallbackRef& other) { return *this = other.get(); }
    T* get() const { return pair_.Get().*member_; }
    operator T*() const { return get(); }  // NOLINT: used as the pointer it names

private:
    CallbackPair& pair_;
    T* VaultCallbacks::*member_;
};

// True unless a poll function is given and asks to stop.
inline bool KeepWaiting(const CancelPoll* poll) {
    return poll == nullptr || poll->poll == nullptr || poll->poll(poll->user_data);
}

}  // namespace Varnock
