#include "dialogs/dlgkit/worker.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace Dlgkit {

Worker::~Worker() {
    Join();
}

bool Worker::Start(std::function<int()> body) {
    if (IsActive()) return false;
    Join();
    active_.store(true, std::memory_order_release);
    thread_ = std::thread([this, body = std::move(body)] {
        int code = body();
        exitCode_.store(code, std::memory_order_release);
        active_.store(false, std::memory_order_release);
    });
    return true;
}

int Worker::ExitCode() const {
    return IsActive() ? kStillActive : exitCode_.load(std::memory_order_acquire);
}

int Worker::Join() {
    if (thread_.joinable()) thread_.join();
    return exitCode_.load(std::memory_order_acquire);
}

namespace {

// How often the waiting loop looks whether the worker has ended.
constexpr int kDonePollMs = 20;

// Ends the waiting loop once the worker has ended; ScheduleExit, because a
// box opened meanwhile by some timer may run a loop of its own above it.
class DoneTimer : public wxTimer {
public:
    DoneTimer(const Worker& worker, wxEventLoopBase& loop) : worker_(worker), loop_(loop) {}
    void Notify() override {
        if (!worker_.IsActive() && !exiting_) {
            exiting_ = true;
            loop_.ScheduleExit();
        }
    }

private:
    const Worker& worker_;
    wxEventLoopBase& loop_;
    bool exiting_ = false;
};

}  // namespace

int RunWhileBusy(std::function<int()> body) {
    // Without a running program there are no windows to keep painted.
    if (wxTheApp == nullptr || !wxIsMainThread()) return body();
    Worker worker;
    worker.Start(std::move(body));
    {
        wxWindowDisabler noInput;
        wxGUIEventLoop loop;
        DoneTimer done(worker, loop);
        done.Start(kDonePollMs);
        if (worker.IsActive()) loop.Run();
        done.Stop();
    }
    return worker.Join();
}

}  // namespace Dlgkit
