#include "token/handle/state_lock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Varnock::StateLock;
using Varnock::StateLockGuard;

TEST(StateLockTest, BusyWhileAnyHolderRemainsAndReleaseIsOnce) {
    StateLock lock;
    {
        StateLockGuard outer(&lock);
        EXPECT_TRUE(lock.busy);
        {
            StateLockGuard inner(&lock);  // the same thread re-enters
            inner.Release();
            inner.Release();  // a second release does nothing
            EXPECT_TRUE(lock.busy) << "the outer holder still holds it";
        }
        EXPECT_TRUE(lock.busy);
    }
    EXPECT_FALSE(lock.busy);
    EXPECT_EQ(0, lock.depth);
}

TEST(StateLockTest, NullLockHoldsNothing) {
    StateLockGuard guard(nullptr);
    guard.Release();
}

TEST(StateLockTest, OtherThreadsAreKeptOutUntilReleased) {
    StateLock lock;
    StateLockGuard guard(&lock);
    auto otherThreadCanEnter = [&] {
        bool entered = false;
        std::thread other([&] {
            entered = lock.section.try_lock();
            if (entered) lock.section.unlock();
        });
        other.join();
        return entered;
    };
    EXPECT_FALSE(otherThreadCanEnter());
    guard.Release();
    EXPECT_TRUE(otherThreadCanEnter());
    EXPECT_FALSE(lock.busy);
}

}  // namespace
