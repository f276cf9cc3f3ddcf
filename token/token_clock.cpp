/*
 * Holds the current clock as an atomic function pointer that is never null, so TokenTimeNow can
 * call it unchecked.
 */
#include "token/token_clock.h"

#include <atomic>
#include <ctime>

namespace Varnock {
namespace {

int64_t SystemTime() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::atomic<TokenClock> currentClock{&SystemTime};

}  // namespace

int64_t TokenTimeNow() {
    return currentClock.load()();
}

TokenClock SetTokenClock(TokenClock clock) {
    const TokenClock previous = currentClock.exchange(clock != nullptr ? clock : &SystemTime);
    // The system clock is reported as null, so passing the result back to SetTokenClock restores
    // the earlier state.
    return previous == &SystemTime ? nullptr : previous;
}

bool OfflineExpired(int64_t now, int64_t deadline, int32_t mode) {
    return now >= deadline || mode == 5;
}

bool OfflineExhausted(int32_t count, int32_t maximum) {
    return count >= maximum;
}

}  // namespace Varnock
