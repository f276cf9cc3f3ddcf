// Whether the user-interface thread goes on serving events while a flow's
// token or server work is held: work left on that thread blocks them all
// until it ends, work on a worker lets a timer tick meanwhile.
#pragma once

#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Guikit {

class ServedWhileHeld {
public:
    // `arrived` (asked on a thread of its own) tells that the work reached
    // what holds it; `release` lets it go on. Both are called from that
    // thread. The work is released once the user-interface thread has
    // served a few timer ticks after the arrival, or after `seconds`
    // without them, or when this object goes.
    ServedWhileHeld(std::function<bool()> arrived, std::function<void()> release, int seconds = 10);
    ~ServedWhileHeld();
    ServedWhileHeld(const ServedWhileHeld&) = delete;
    ServedWhileHeld& operator=(const ServedWhileHeld&) = delete;

    // The work arrived where it was held.
    bool Arrived() const { return arrived_; }
    // Events were served while the work was held (read after Released).
    bool Served() const { return served_; }
    bool Released() const { return released_; }

private:
    wxTimer timer_;
    std::atomic<bool> arrived_{false};
    std::atomic<int> ticks_{0};  // after the arrival
    std::atomic<bool> served_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};

}  // namespace Guikit
