// Keeps a card from being reset for inactivity while a long operation runs:
// queries its status at an interval, at most a number of times, and stops at
// the first failure. The owner stops and joins it before the handle goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "token/pcsc.h"

namespace Varnock {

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
    void Run(const PcscApi& api, SCARDHANDLE card, std::chrono::milliseconds interval, int maxQueries);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace Varnock
