// The time the token layer judges offline-use limits by, in seconds since
// 1970. Tests put a clock of their own in place.
#pragma once

#include <cstdint>

namespace Varnock {

using TokenClock = int64_t (*)();

int64_t TokenTimeNow();
// Puts a clock in place (null restores the system's); returns the previous one.
TokenClock SetTokenClock(TokenClock clock);

// The allowance has run out: the deadline has come, or the caller's mode 5
// says so.
bool OfflineExpired(int64_t now, int64_t deadline, int32_t mode);
// The count read (-1 when there is none) has reached the maximum.
bool OfflineExhausted(int32_t count, int32_t maximum);

}  // namespace Varnock
