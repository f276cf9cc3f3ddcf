#include "dialogs/manners/first_paint.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace DialogManners {
namespace {

// Without a paint the work still runs this long after the window showed.
constexpr int kUnpaintedMs = 1000;

class FirstPaint {
public:
    explicit FirstPaint(wxWindow& window) : window_(window) {
        window_.Bind(wxEVT_PAINT, &FirstPaint::OnPaint, this);
        window_.Bind(wxEVT_SHOW, &FirstPaint::OnShow, this);
        fallback_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Begin(); });
        if (window_.IsShown()) {
            fallback_.StartOnce(kUnpaintedMs);
            window_.Refresh();  // a paint comes even if the window was drawn before
        }
    }
    ~FirstPaint() {
        fallback_.Stop();
        Unbind();
    }
    FirstPaint(const FirstPaint&) = delete;
    FirstPaint& operator=(const FirstPaint&) = delete;

    // In the order given; more may come while the first ones run.
    std::deque<std::function<void()>> works;
    std::vector<std::function<void()>> waiting;

private:
    void OnPaint(wxPaintEvent& event) {
        event.Skip();
        Begin();
    }
    void OnShow(wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !begun_ && !fallback_.IsRunning()) fallback_.StartOnce(kUnpaintedMs);
    }
    void Begin();
    void Unbind() {
        window_.Unbind(wxEVT_PAINT, &FirstPaint::OnPaint, this);
        window_.Unbind(wxEVT_SHOW, &FirstPaint::OnShow, this);
    }

    wxWindow& window_;
    wxTimer fallback_;
    bool begun_ = false;
};

std::map<const wxWindow*, std::unique_ptr<FirstPaint>>& Starting() {
    static std::map<const wxWindow*, std::unique_ptr<FirstPaint>> starting;
    return starting;
}

void EndStart(const wxWindow& window) {
    auto found = Starting().find(&window);
    if (found == Starting().end()) return;
    std::unique_ptr<FirstPaint> entry = std::move(found->second);
    Starting().erase(found);
}

void RunWork(wxWindow& window) {
    auto found = Starting().end();
    for (;;) {
        // A work may run a nested loop, in which the window can end.
        found = Starting().find(&window);
        if (found == Starting().end()) return;
        if (found->second->works.empty()) break;
        std::function<void()> work = std::move(found->second->works.front());
        found->second->works.pop_front();
        work();
    }
    std::vector<std::function<void()>> waiting = std::move(found->second->waiting);
    EndStart(window);
    for (std::function<void()>& then : waiting) then();
}

void FirstPaint::Begin() {
    if (begun_) return;
    begun_ = true;
    fallback_.Stop();
    Unbind();
    // From the event loop, once this paint has ended and its pixels are out.
    wxWindow* window = &window_;
    window_.CallAfter([window] { RunWork(*window); });
}

}  // namespace

void AfterFirstPaint(wxWindow& window, std::function<void()> work) {
    std::unique_ptr<FirstPaint>& entry = Starting()[&window];
    if (!entry) {
        entry = std::make_unique<FirstPaint>(window);
        window.Bind(wxEVT_DESTROY, [&window](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == &window) EndStart(window);
        });
    }
    entry->works.push_back(std::move(work));
}

void WhenStarted(const wxWindow& window, std::function<void()> then) {
    auto found = Starting().find(&window);
    if (found == Starting().end()) {
        then();
        return;
    }
    found->second->waiting.push_back(std::move(then));
}

}  // namespace DialogManners
