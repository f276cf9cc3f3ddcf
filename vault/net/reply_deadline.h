// The overall deadline of one reply. Each read waits at most its own
// time-out for the next bytes; a peer that sends a byte now and then would
// keep a reply going for ever, so the whole reply also has an end: three
// times its wait (at least the connect's 10 s scale), plus one second for
// every 64 KiB that arrives, so that a large reply on a slow line still fits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Varnock {

class ReplyDeadline {
public:
    // Starts now, for a reply whose first bytes are awaited for `timeout_ms`.
    explicit ReplyDeadline(int timeout_ms);
    // The deadline (monotonic ms) once `count` more bytes are asked for.
    int64_t Extend(size_t count);

private:
    int64_t deadline_ms_;
};

// Test seam: the base of every reply's deadline in ms instead of three times
// its wait; 0 restores it. Returns the previous value.
int SetReplyDeadlineBaseForTests(int base_ms);

}  // namespace Varnock
