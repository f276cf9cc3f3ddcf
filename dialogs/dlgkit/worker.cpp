#include "dialogs/dlgkit/worker.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <vector>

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

// Work shorter than this only greys the windows for a moment.
constexpr int kNoticeAfterMs = 300;
constexpr int kPulseMs = 100;

// "Please wait..." with a moving bar, over the window that waits. It takes
// no focus, so the window's own focus is there again when it goes.
class BusyNotice : public wxFrame {
public:
    explicit BusyNotice(wxWindow& over)
        : wxFrame(&over, wxID_ANY, "Please wait", wxDefaultPosition, wxDefaultSize,
                  wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxBORDER_NONE) {
        // No frame from the window manager (whose frame the toolkit would
        // guess wrong at first, shrinking the inside): the panel draws the border.
        auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(panel, wxID_ANY, L"Please wait\u2026"), 0, wxALL | wxALIGN_CENTER, 12);
        gauge_ = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, panel->FromDIP(wxSize(180, -1)));
        column->Add(gauge_, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 12);
        panel->SetSizer(column);
        auto* whole = new wxBoxSizer(wxVERTICAL);
        whole->Add(panel, 1, wxEXPAND);
        SetSizerAndFit(whole);
        const wxRect owner = over.GetScreenRect();
        SetPosition(owner.GetPosition() + (owner.GetSize() - GetSize()) / 2);
        gauge_->Pulse();
        pulse_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { gauge_->Pulse(); });
        pulse_.Start(kPulseMs);
        ShowWithoutActivating();
        // Shown, the toolkit knows the bar's real height.
        gauge_->InvalidateBestSize();
        whole->SetSizeHints(this);
        SetPosition(owner.GetPosition() + (owner.GetSize() - GetSize()) / 2);
    }
    ~BusyNotice() override { pulse_.Stop(); }

    // It takes no input anyway: the greying of every window by the next step
    // of work, or by a box, would draw it grey with an empty bar.
    bool Enable(bool) override { return false; }

private:
    wxGauge* gauge_ = nullptr;
    wxTimer pulse_;
};

// The notice of the busy scopes. Steps of work in a row (a handler's reads,
// then its write) keep one notice: it goes only once no scope has lived for
// a moment, and shows once scopes have lived long enough, counted from the
// first of the row.
class NoticeKeeper {
public:
    NoticeKeeper() {
        show_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (BusyScope::Active() && over_ && over_->IsShownOnScreen() && !notice_)
                notice_ = new BusyNotice(*over_);
        });
        hide_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Drop(); });
    }
    void Begin(wxWindow* over) {
        hide_.Stop();
        if (over_.get() != over) Drop();
        over_ = over;
        if (over != nullptr && !notice_ && !show_.IsRunning()) show_.StartOnce(kNoticeAfterMs);
    }
    void End() { hide_.StartOnce(kNoticeGraceMs); }

private:
    // Between two steps of one handler no event loop runs: a short grace.
    static constexpr int kNoticeGraceMs = 150;

    void Drop() {
        show_.Stop();
        if (notice_) {
            notice_->Hide();
            notice_->Destroy();
        }
        notice_ = nullptr;
    }

    wxWeakRef<wxWindow> over_;
    wxWeakRef<BusyNotice> notice_;
    wxTimer show_;
    wxTimer hide_;
};

NoticeKeeper& Notice() {
    static NoticeKeeper* keeper = new NoticeKeeper;  // lives as long as the program's event loop
    return *keeper;
}

int gScopes = 0;

}  // namespace

// The control each window would give the keyboard to once it is active
// again. The toolkit forgets it when the window is disabled, and the window
// may be getting the focus back right then (a box just closed, the focus on
// its way to the window below): without this the window would take the focus
// with no control to hand it to, and Escape and Tab would reach nothing.
class BusyScope::KeptFocus {
public:
    explicit KeptFocus(wxTopLevelWindow& window) : window_(&window) {
        GtkWidget* top = window.GetHandle();
        if (top == nullptr || !GTK_IS_WINDOW(top)) return;
        widget_ = gtk_window_get_focus(GTK_WINDOW(top));
        if (widget_ != nullptr) g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
    ~KeptFocus() {
        if (widget_ != nullptr)
            g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
    KeptFocus(const KeptFocus&) = delete;
    KeptFocus& operator=(const KeptFocus&) = delete;

    // Once the window takes input again: its control again, unless another
    // took the focus meanwhile or the control went.
    void Restore() {
        if (!window_ || widget_ == nullptr) return;
        GtkWidget* top = window_->GetHandle();
        if (top == nullptr || !GTK_IS_WINDOW(top) || gtk_window_get_focus(GTK_WINDOW(top)) != nullptr) return;
        if (gtk_widget_get_toplevel(widget_) != top || !gtk_widget_is_sensitive(widget_) ||
            !gtk_widget_is_drawable(widget_))
            return;
        gtk_widget_grab_focus(widget_);
    }

private:
    wxWeakRef<wxTopLevelWindow> window_;
    GtkWidget* widget_ = nullptr;  // cleared by GObject when the control goes
};

struct BusyScope::State {
    wxWeakRef<wxWindow> focus;
    std::vector<std::unique_ptr<KeptFocus>> kept;
    std::unique_ptr<wxWindowDisabler> noInput;
};

BusyScope::BusyScope(wxWindow* over) {
    if (wxTheApp == nullptr || !wxIsMainThread() || gScopes++ > 0) return;
    state_ = std::make_unique<State>();
    state_->focus = wxWindow::FindFocus();
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top != nullptr && top->IsShown())
            state_->kept.push_back(std::make_unique<KeptFocus>(*top));
    }
    state_->noInput = std::make_unique<wxWindowDisabler>();
    Notice().Begin(over);
}

BusyScope::~BusyScope() {
    if (wxTheApp == nullptr || !wxIsMainThread()) return;
    --gScopes;
    if (!state_) return;
    Notice().End();
    state_->noInput.reset();
    for (const auto& kept : state_->kept) kept->Restore();
    if (state_->focus && state_->focus->IsEnabled() && state_->focus->IsShownOnScreen())
        state_->focus->SetFocus();
}

bool BusyScope::Active() {
    return gScopes > 0;
}

int RunWhileBusy(std::function<int()> body, wxWindow* over) {
    // Without a running program there are no windows to keep painted.
    if (wxTheApp == nullptr || !wxIsMainThread()) return body();
    Worker worker;
    worker.Start(std::move(body));
    {
        BusyScope noInput(over);
        wxGUIEventLoop loop;
        DoneTimer done(worker, loop);
        done.Start(kDonePollMs);
        if (worker.IsActive()) loop.Run();
        done.Stop();
    }
    return worker.Join();
}

}  // namespace Dlgkit
