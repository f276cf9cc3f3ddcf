/*
 * Runs one thread that waits an interval, asks the card for its status and repeats, until it is
 * stopped, a query fails or maxQueries is reached; Stop raises a flag under the mutex and wakes
 * the wait, so Join need not sit out the interval.
 */
#include "token/keep_alive.h"

namespace Varnock {

CardKeepAlive::CardKeepAlive(const PcscApi& api, SCARDHANDLE card, std::chrono::milliseconds interval,
                             int maxQueries) {
    // api is captured by reference, so it has to outlive the thread.
    thread_ = std::thread([this, &api, card, interval, maxQueries] { Run(api, card, interval, maxQueries); });
}

CardKeepAlive::~CardKeepAlive() {
    Stop();
    Join();
}

void CardKeepAlive::Stop() {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
    wake_.notify_all();
}

void CardKeepAlive::Join() {
    if (thread_.joinable()) thread_.join();
}

void CardKeepAlive::Run(const PcscApi& api, SCARDHANDLE card, std::chrono::milliseconds interval, int maxQueries) {
    for (int i = 0; i < maxQueries; ++i) {
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // The predicate also catches a Stop made before the wait began, when notify_all had
            // nobody to wake.
            if (wake_.wait_for(hold, interval, [this] { return stop_; })) return;
        }
        // Lengths only: no reader name or ATR is wanted.
        DWORD namesLength = 0, atrLength = 0;
        LONG rv = api.Status(card, nullptr, &namesLength, nullptr, nullptr, nullptr, &atrLength);
        queries_.fetch_add(1);
        if (rv != SCARD_S_SUCCESS) return;
    }
}

}  // namespace Varnock
