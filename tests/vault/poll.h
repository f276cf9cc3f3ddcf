// Repeats a remote-management call while the server has nothing for it yet,
// as the screens that drive these exchanges do.
#pragma once

#include <chrono>
#include <thread>

#include "vault/status.h"

namespace Varnock {

inline constexpr int kPolls = 200;
inline constexpr auto kPollPause = std::chrono::milliseconds(20);

// Calls again while the answer is 18 (nothing yet), a bounded number of times.
template <typename Call>
int Poll(Call call) {
    int rc = kErrorNoMoreFiles;
    for (int i = 0; i < kPolls && rc == kErrorNoMoreFiles; ++i) {
        rc = call();
        if (rc == kErrorNoMoreFiles) std::this_thread::sleep_for(kPollPause);
    }
    return rc;
}

}  // namespace Varnock
