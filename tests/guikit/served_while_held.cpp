#include "tests/guikit/served_while_held.h"

#include <chrono>

namespace Guikit {
namespace {

// Ticks the timer must serve while the work is held.
constexpr int kTicks = 3;

// Waits until `done` or `seconds` or `ending`; true when `done`.
bool WaitFor(const std::function<bool()>& done, int seconds, const std::atomic<bool>& ending) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (ending || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

ServedWhileHeld::ServedWhileHeld(std::function<bool()> arrived, std::function<void()> release, int seconds) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (arrived_) ++ticks_;
    });
    timer_.Start(20);
    watcher_ = std::thread([this, arrived = std::move(arrived), release = std::move(release), seconds] {
        // Long enough for the flow to reach its work on a loaded machine.
        if (WaitFor(arrived, 6 * seconds, ending_)) {
            arrived_ = true;
            served_ = WaitFor([this] { return ticks_ >= kTicks; }, seconds, ending_);
        }
        release();
        released_ = true;
    });
}

ServedWhileHeld::~ServedWhileHeld() {
    ending_ = true;
    watcher_.join();
    timer_.Stop();
}

}  // namespace Guikit
