/*
 * Computes one fixed end for a whole reply and moves it later as more bytes are requested,
 * independent of how long each single read may wait.
 */
#include "vault/net/reply_deadline.h"

#include <algorithm>
#include <atomic>

#include "vault/net/message_framing.h"
#include "vault/net/socket_support.h"

namespace Varnock {
namespace {

constexpr int kWaitsPerReply = 3;
constexpr size_t kBytesPerMs = 64;  // 64 KiB a second at least, after the base

std::atomic<int> g_base_for_tests{0};

}  // namespace

ReplyDeadline::ReplyDeadline(int timeout_ms) {
    const int forced = g_base_for_tests.load();
    const int64_t base = forced > 0 ? forced
                                    : int64_t{kWaitsPerReply} * std::max(timeout_ms, kMessageRestTimeoutMs);
    deadline_ms_ = MonotonicMs() + base;
}

int64_t ReplyDeadline::Extend(size_t count) {
    // A 65536-byte piece adds 1024 ms; under 64 bytes adds nothing.
    deadline_ms_ += static_cast<int64_t>(count / kBytesPerMs);
    return deadline_ms_;
}

int SetReplyDeadlineBaseForTests(int base_ms) {
    return g_base_for_tests.exchange(std::max(base_ms, 0));
}

}  // namespace Varnock
