// The two callbacks a vault client's owner installs: where server texts go,
// and whether a long network wait should go on.
#pragma once

#include <atomic>
#include <cstdint>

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

// Where a client keeps one of the callbacks: the owner swaps it (a dialog
// puts in its own and restores the previous one) while request threads read
// it, so every read and swap is atomic. A caller that uses the pointer more
// than once takes it with get() once.
template <typename T>
class CallbackSlot {
public:
    CallbackSlot() = default;
    CallbackSlot(T* callback) : callback_(callback) {}  // NOLINT: used as the pointer it holds
    CallbackSlot(const CallbackSlot& other) : callback_(other.get()) {}
    CallbackSlot& operator=(T* callback) {
        callback_.store(callback);
        return *this;
    }
    CallbackSlot& operator=(const CallbackSlot& other) {
        callback_.store(other.get());
        return *this;
    }
    T* get() const { return callback_.load(); }
    operator T*() const { return get(); }  // NOLINT: used as the pointer it holds

private:
    std::atomic<T*> callback_{nullptr};
};

// True unless a poll function is given and asks to stop.
inline bool KeepWaiting(const CancelPoll* poll) {
    return poll == nullptr || poll->poll == nullptr || poll->poll(poll->user_data);
}

}  // namespace Varnock
