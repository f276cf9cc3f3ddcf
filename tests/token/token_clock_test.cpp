/*
 * Checks the replaceable clock and the two offline limits, one set by time and one by a counter.
 */
#include "token/token_clock.h"

#include <gtest/gtest.h>

namespace {

int64_t FixedClock() {
    return 1000;
}

TEST(TokenClockTest, SettableAndRestored) {
    EXPECT_EQ(nullptr, Varnock::SetTokenClock(&FixedClock));
    EXPECT_EQ(1000, Varnock::TokenTimeNow());
    // Null selects the built-in clock, so this call also undoes the replacement for later tests.
    EXPECT_EQ(&FixedClock, Varnock::SetTokenClock(nullptr));
    EXPECT_GT(Varnock::TokenTimeNow(), 1000);
}

TEST(TokenClockTest, OfflineLimits) {
    struct Case {
        const char* name;
        int64_t now, deadline;
        int32_t mode;
        bool expired;
    };
    // The limit is inclusive: 100 against 100 has expired. In the last row an unsigned comparison
    // would turn -5 into a huge number and report expiry.
    const Case cases[] = {
        {"before the deadline", 99, 100, 0, false},
        {"at the deadline", 100, 100, 0, true},
        {"mode 5 always expired", 0, 100, 5, true},
        {"no deadline set", 5, 0, 0, true},
        {"signed comparison", -5, 0x7FFFFFFF00000000, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expired, Varnock::OfflineExpired(c.now, c.deadline, c.mode)) << c.name;
    // The counter is signed too: -1 is below a limit of 0, while 3 has reached a limit of 3.
    EXPECT_FALSE(Varnock::OfflineExhausted(-1, 0)) << "an absent counter counts from nothing";
    EXPECT_TRUE(Varnock::OfflineExhausted(3, 3));
    EXPECT_FALSE(Varnock::OfflineExhausted(2, 3));
}

}  // namespace
