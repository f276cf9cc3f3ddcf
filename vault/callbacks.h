// The two callbacks a vault client's owner installs: where server texts go,
// and whether a long network wait should go on.
#pragma once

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

// True unless a poll function is given and asks to stop.
inline bool KeepWaiting(const CancelPoll* poll) {
    return poll == nullptr || poll->poll == nullptr || poll->poll(poll->user_data);
}

}  // namespace Varnock
