// Keeps a card from being reset for inactivity while a long operation runs:
// queries its status at an interval, at most a number of times, and stops at
// the first failure. The owner stops and joins it before the handle goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "token/card/pcsc.h"

namespace Varnock {

// Asks a running keep-alive thread to end before its next query.
class KeepAliveStop {
public:
    void Request();
    // Sleeps for the interval; true when a stop was asked for meanwhile.
    bool WaitFor(std::chrono::milliseconds interval);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

// The thread's body: every interval, the card's status (no outputs wanted),
// at most maxQueries times, ending at the first failure or when asked to
// stop. Counts the queries made; returns 0.
int KeepCardAliveThread(const PcscApi& api, SCARDHANDLE card, KeepAliveStop& stop, std::atomic<int>& queries,
                        std::chrono::milliseconds interval, int maxQueries);

// Runs KeepCardAliveThread for its owner, who stops and joins it before the
// card handle goes.
class CardKeepAlive {
public:
    static constexpr std::chrono::milliseconds kInterval{4000};
    static constexpr int kMaxQueries = 75;  // about five minutes

    CardKeepAlive(const PcscApi& api, SCARDHANDLE card, std::chrono::milliseconds interval = kInterval,
                  int maxQueries = kMaxQueries);
    ~CardKeepAlive();  // stops and joins
    CardKeepAlive(const CardKeepAlive&) = delete;
    CardKeepAlive& operator=(const CardKeepAlive&) = delete;

    void Stop();
    // Waits until the thread has ended by itself or was stopped.
    void Join();
    int Queries() const { return queries_.load(); }

private:
    KeepAliveStop stop_;
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace Varnock
