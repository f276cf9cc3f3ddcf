/*
 * Queries a card's status from a worker thread at a fixed interval, sleeping on a condition
 * variable so that a stop request cuts the wait short. CardKeepAlive starts the thread when
 * constructed and shares the stop flag and the query counter with it. Stop only asks; Join waits
 * for the end, and the destructor does both in that order.
 */
#include "token/card/keep_alive.h"

namespace Varnock {

void KeepAliveStop::Request() {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
    wake_.notify_all();
}

bool KeepAliveStop::WaitFor(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate sees a stop requested before the wait began and ignores spurious wake-ups.
    return wake_.wait_for(hold, interval, [this] { return stop_; });
}

int KeepCardAliveThread(const PcscApi& api, SCARDHANDLE card, KeepAliveStop& stop, std::atomic<int>& queries,
                        std::chrono::milliseconds interval, int maxQueries) {
    for (int i = 0; i < maxQueries; ++i) {
        // Waiting comes first, so the first query is made one interval after the start.
        if (stop.WaitFor(interval)) break;
        // Lengths only: no reader name or ATR is wanted.
        DWORD namesLength = 0, atrLength = 0;
        LONG rv = api.Status(card, nullptr, &namesLength, nullptr, nullptr, nullptr, &atrLength);
        queries.fetch_add(1);
        if (rv != SCARD_S_SUCCESS) break;
    }
    return 0;
}

CardKeepAlive::CardKeepAlive(const PcscApi& api, SCARDHANDLE card, std::chrono::milliseconds interval,
                             int maxQueries) {
    // The table is captured by reference and must outlive the thread.
    thread_ = std::thread([this, &api, card, interval, maxQueries] {
        KeepCardAliveThread(api, card, stop_, queries_, interval, maxQueries);
    });
}

CardKeepAlive::~CardKeepAlive() {
    Stop();
    Join();
}

void CardKeepAlive::Stop() {
    stop_.Request();
}

void CardKeepAlive::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace Varnock
