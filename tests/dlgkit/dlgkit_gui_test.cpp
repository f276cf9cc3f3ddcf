// The dialog layer on screen: controls made at run time, the modal run and its
// ends, panels, timers and the worker, links and hints.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "account/panels.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/library_bracket.h"
#include "dialogs/dlgkit/link_control.h"
#include "dialogs/dlgkit/worker.h"
#include "platform/shell_open.h"
#include "testkit/test_deployment.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"

namespace {

using AccountScreen::RunDialog;
using Guikit::RunUntil;
using Guikit::Settle;

// A dialog on 3123 with the brand header and the footer; it records the
// commands and links it gets and ends only when told to.
class ProbeDialog : public Dlgkit::Dialog {
public:
    ProbeDialog() : Dlgkit::Dialog(3123) {}

    std::vector<int> commands;
    std::vector<std::wstring> links;  // "control:index:id:href"
    std::function<void(ProbeDialog&)> init;
    bool endOnCommand = false;
    CQuillonIdentityHeader header;
    CGenericFooter footer;

    wxWindow* Footer(int id) { return footer.GetControl(id); }

protected:
    void OnInitDialog() override {
        header.subtitle = L"Probe";
        header.CreatePanel(this);
        header.Show();
        footer.CreatePanel(this);
        footer.Show();
        SetWindowHeight(240);
        footer.MoveToOwnerBottom();
        if (init) init(*this);
    }
    void OnCommand(int id) override {
        commands.push_back(id);
        if (endOnCommand) Dlgkit::Dialog::OnCommand(id);
    }
    void OnLinkClick(const Dlgkit::LinkEvent& link) override {
        links.push_back(std::to_wstring(link.GetId()) + L":" + std::to_wstring(link.Index()) + L":" +
                        link.LinkId() + L":" + link.Href());
    }
};

// A real click of the X server's pointer in the middle of `window`.
void RealClick(wxWindow* window) {
    wxUIActionSimulator input;
    input.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    Settle();
    input.MouseClick();
    Settle();
}

class DlgkitGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, Testkit::UseTestDeployment()); }
};

TEST_F(DlgkitGui, CreateDialogControlKinds) {
    wxDialog host(nullptr, wxID_ANY, "host");
    host.SetFont(Dlgkit::DialogFont());
    struct Case {
        int kind;
        const char* name;
        bool (*isKind)(wxWindow*);
        bool usesText;
    } cases[] = {
        {0, "static", [](wxWindow* w) { return dynamic_cast<wxStaticText*>(w) != nullptr; }, true},
        {1, "edit", [](wxWindow* w) { return dynamic_cast<wxTextCtrl*>(w) != nullptr; }, true},
        {2, "combo box",
         [](wxWindow* w) { return dynamic_cast<wxComboBox*>(w) != nullptr && !w->HasFlag(wxCB_READONLY); },
         false},
        {3, "drop-down list",
         [](wxWindow* w) { return dynamic_cast<wxComboBox*>(w) != nullptr && w->HasFlag(wxCB_READONLY); },
         false},
        {4, "link", [](wxWindow* w) { return dynamic_cast<Dlgkit::LinkControl*>(w) != nullptr; }, true},
        {5, "bitmap", [](wxWindow* w) { return dynamic_cast<wxStaticBitmap*>(w) != nullptr; }, false},
        {6, "progress", [](wxWindow* w) { return dynamic_cast<wxGauge*>(w) != nullptr; }, false},
        {7, "button", [](wxWindow* w) { return dynamic_cast<wxButton*>(w) != nullptr; }, true},
    };
    for (const Case& c : cases) {
        wxWindow* control = Dlgkit::CreateDialogControl(&host, 300 + c.kind, c.kind, "Text", 0, 236, 21);
        ASSERT_NE(nullptr, control) << c.name;
        EXPECT_TRUE(c.isKind(control)) << c.name;
        EXPECT_FALSE(control->IsShown()) << c.name;
        EXPECT_EQ(wxPoint(0, 0), control->GetPosition()) << c.name;
        EXPECT_EQ(wxSize(Dlgkit::ScaleX(236), Dlgkit::ScaleY(21)), control->GetSize()) << c.name;
        EXPECT_EQ(host.GetFont(), control->GetFont()) << c.name;
        EXPECT_EQ(c.usesText ? "Text" : "", Dlgkit::GetControlText(control)) << c.name;
    }
    EXPECT_EQ(nullptr, Dlgkit::CreateDialogControl(&host, 308, 8, "Text", 0, 10, 10)) << "kind 8";
    EXPECT_EQ(nullptr, Dlgkit::FindControl(&host, 308));
    // One id, twice: the second makes nothing and leaves the first alone.
    wxWindow* first = Dlgkit::FindControl(&host, 300);
    EXPECT_EQ(nullptr, Dlgkit::CreateDialogControl(&host, 300, 1, "Other", 0, 50, 50));
    EXPECT_EQ(first, Dlgkit::FindControl(&host, 300));
    EXPECT_EQ("Text", Dlgkit::GetControlText(first));
    EXPECT_EQ(wxSize(Dlgkit::ScaleX(236), Dlgkit::ScaleY(21)), first->GetSize());
    // Style bits: hidden input and read-only edits.
    auto* pin = Dlgkit::CreateDialogControl(&host, 320, 1, "", Dlgkit::kStyleHiddenInput, 236, 21);
    EXPECT_TRUE(pin->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(Dlgkit::FindControl(&host, 301)->HasFlag(wxTE_PASSWORD));
    auto* link = static_cast<Dlgkit::LinkControl*>(
        Dlgkit::CreateDialogControl(&host, 321, 4, "<a>x</a>", Dlgkit::kStyleRightAlign, 236, 14));
    EXPECT_TRUE(link->IsRightAligned());
}

TEST_F(DlgkitGui, FooterClicksReachTheOwner) {
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog& d) { d.Footer(3212)->Show(); };
    int result = RunDialog(dialog, [&] {
        RealClick(dialog.Footer(1));
        RealClick(dialog.Footer(2));
        RealClick(dialog.Footer(3212));
        EXPECT_TRUE(RunUntil([&] { return dialog.commands.size() == 3; }));
        EXPECT_EQ((std::vector<int>{1, 2, 3212}), dialog.commands);
        // Disabled buttons give nothing.
        dialog.Footer(1)->Disable();
        dialog.Footer(2)->Disable();
        RealClick(dialog.Footer(1));
        RealClick(dialog.Footer(2));
        Settle();
        EXPECT_EQ(3u, dialog.commands.size());
        dialog.EndDialog(7);
    });
    EXPECT_EQ(7, result);
}

TEST_F(DlgkitGui, EscapeCloseBoxAndReturn) {
    struct Case {
        const char* name;
        std::function<void(ProbeDialog&)> act;
        int expected;
    } cases[] = {
        {"Escape", [](ProbeDialog& d) { Guikit::PressEscape(&d); }, 2},
        {"close box", [](ProbeDialog& d) { Guikit::CloseBox(d); }, 2},
        {"footer Cancel", [](ProbeDialog& d) { Guikit::Click(d.Footer(2)); }, 2},
        {"footer OK", [](ProbeDialog& d) { Guikit::Click(d.Footer(1)); }, 1},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        dialog.endOnCommand = true;
        EXPECT_EQ(c.expected, RunDialog(dialog, [&] { c.act(dialog); })) << c.name;
    }
    // Return clicks the enabled OK, and nothing while OK is disabled.
    ProbeDialog dialog;
    dialog.endOnCommand = true;
    EXPECT_EQ(1, RunDialog(dialog, [&] {
                  wxKeyEvent enter(wxEVT_CHAR_HOOK);
                  enter.m_keyCode = WXK_RETURN;
                  enter.SetEventObject(&dialog);
                  dialog.Footer(1)->Disable();
                  dialog.HandleWindowEvent(enter);
                  EXPECT_TRUE(dialog.commands.empty());
                  dialog.Footer(1)->Enable();
                  dialog.HandleWindowEvent(enter);
              }));
    EXPECT_EQ(std::vector<int>{1}, dialog.commands);
}

TEST_F(DlgkitGui, EndDialogWhileInitialisingNeverShows) {
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog& d) { d.EndDialog(3); };
    EXPECT_EQ(3, dialog.DoModal(nullptr));  // no modal loop ran: no action was needed
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(-1, dialog.DoModal(nullptr)) << "one run per dialog";
    class Panelish : public Dlgkit::Dialog {
    public:
        Panelish() : Dlgkit::Dialog(3142) {}
    } panelTemplate;
    EXPECT_EQ(-1, panelTemplate.DoModal(nullptr)) << "a child template is no dialog";
}

TEST_F(DlgkitGui, HiddenDialogOutlivesANestedRun) {
    ProbeDialog outer;
    int result = RunDialog(outer, [&] {
        outer.HideDialog();
        EXPECT_FALSE(outer.IsShown());
        EXPECT_TRUE(outer.IsModal());
        ProbeDialog inner;
        inner.endOnCommand = true;
        EXPECT_EQ(1, RunDialog(inner, [&] { Guikit::Click(inner.Footer(1)); }));
        EXPECT_TRUE(outer.IsModal()) << "the nested run left the outer one running";
        outer.ShowDialog();
        EXPECT_TRUE(RunUntil([&] { return outer.IsShownOnScreen(); }));
        outer.EndDialog(9);
    });
    EXPECT_EQ(9, result);
}

// Cancel while the worker runs only disables; the dialog ends with 2 once the
// worker has ended.
class WorkerDialog : public ProbeDialog {
public:
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> workerDone{false};

protected:
    void OnInitDialog() override {
        ProbeDialog::OnInitDialog();
        GetWorker().Start([this] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return release; });
            workerDone = true;
            return 0;
        });
        SetTimer(100, 100);
    }
    void OnCommand(int id) override {
        commands.push_back(id);
        if (id != 2) return;
        if (GetWorker().IsActive()) {
            Footer(1)->Disable();
            Footer(2)->Disable();
            stop = true;
        } else {
            EndDialog(2);
        }
    }
    void OnTimer(int id) override {
        if (id != 100 || GetWorker().ExitCode() == Dlgkit::Worker::kStillActive) return;
        if (stop) EndDialog(2);
    }
};

TEST_F(DlgkitGui, CancelDuringAWorkerEndsWhenItEnds) {
    WorkerDialog dialog;
    int result = RunDialog(dialog, [&] {
        Guikit::PressEscape(&dialog);
        for (int i = 0; i < 5; ++i) Settle();  // several timer ticks
        EXPECT_TRUE(dialog.IsModal()) << "ended while the worker ran";
        EXPECT_FALSE(dialog.Footer(2)->IsEnabled());
        {
            std::lock_guard<std::mutex> lock(dialog.mutex);
            dialog.release = true;
        }
        dialog.released.notify_all();
    });
    EXPECT_EQ(2, result);
    EXPECT_TRUE(dialog.workerDone);
    EXPECT_FALSE(dialog.GetWorker().HasThread()) << "joined when the run ended";
    EXPECT_FALSE(dialog.IsTimerRunning(100));
}

TEST_F(DlgkitGui, LinksGiveOneEventEach) {
    ProbeDialog dialog;
    Dlgkit::LinkControl* link = nullptr;
    dialog.init = [&](ProbeDialog& d) {
        link = static_cast<Dlgkit::LinkControl*>(Dlgkit::CreateDialogControl(
            &d, 230, Dlgkit::kControlLink,
            "Go <a id=\"one\" href=\"https://a.test/\">first</a> or <a id=\"two\">second</a>.", 0, 300, 20));
        Dlgkit::PlaceControl(link, 20, 110);
        wxWindow* footerLink = d.Footer(3229);
        Dlgkit::SetControlText(footerLink, "<a href=\"https://help.test/\">Help</a>");
        footerLink->Show();
    };
    RunDialog(dialog, [&] {
        wxUIActionSimulator input;
        for (int index : {0, 1}) {
            wxRect r = link->LinkRect(index);
            input.MouseMove(link->ClientToScreen(r.GetPosition() + wxPoint(3, r.height / 2)));
            Settle();
            input.MouseClick();
            Settle();
        }
        // Plain text is no link.
        input.MouseMove(link->ClientToScreen(wxPoint(2, link->LinkRect(0).height / 2)));
        Settle();
        input.MouseClick();
        Settle();
        // Return on the focused link (the second, clicked last).
        link->SetFocus();
        Settle();
        input.Char(WXK_RETURN);
        Settle();
        // Shift+Tab goes back to the first link; Space activates it.
        input.Char(WXK_TAB, wxMOD_SHIFT);
        Settle();
        input.Char(WXK_SPACE);
        Settle();
        // The footer's link reaches the owner at once.
        static_cast<Dlgkit::LinkControl*>(dialog.Footer(3229))->ActivateLink(0);
        dialog.EndDialog(2);
    });
    EXPECT_EQ((std::vector<std::wstring>{L"230:0:one:https://a.test/", L"230:1:two:", L"230:1:two:",
                                         L"230:0:one:https://a.test/", L"3229:0::https://help.test/"}),
              dialog.links)
        << [&] {
               std::string all;
               for (const auto& l : dialog.links) all += wxString(l).ToStdString() + " ";
               return all;
           }();
    EXPECT_TRUE(dialog.commands.empty()) << "Return on a link is the link's";
}

// Pixels that differ between two pictures of one size.
int DifferentPixels(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return -1;
    int count = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                ++count;
    return count;
}

TEST_F(DlgkitGui, CueBannerStaysWhileTheEditHasTheFocus) {
    ProbeDialog dialog;
    wxTextCtrl* edit = nullptr;
    dialog.init = [&](ProbeDialog& d) {
        edit = static_cast<wxTextCtrl*>(Dlgkit::CreateDialogControl(&d, 206, Dlgkit::kControlEdit, "",
                                                                    Dlgkit::kStyleHiddenInput, 236, 21));
        Dlgkit::SetCueBanner(edit, "Enter PIN");
        Dlgkit::PlaceControl(edit, 105, 110);
    };
    RunDialog(dialog, [&] {
        wxUIActionSimulator input;
        input.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(4, 4));
        Settle();
        edit->SetFocus();
        ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == edit; }));
        for (int i = 0; i < 3; ++i) Settle();
        auto picture = [&] {
            Settle();
            wxImage whole = Guikit::Picture(&dialog);
            // The text area, away from the border and the caret at its start.
            wxRect area = edit->GetRect().Deflate(4);
            area.x += 10;
            area.width -= 10;
            return whole.GetSubImage(area);
        };
        wxImage withHint = picture();
        Dlgkit::SetCueBanner(edit, "");
        wxImage withoutHint = picture();
        EXPECT_GT(DifferentPixels(withHint, withoutHint), 40) << "no hint drawn in the focused edit";
        EXPECT_EQ(edit, wxWindow::FindFocus());
        // Typing hides the hint; emptying the edit brings it back.
        Dlgkit::SetCueBanner(edit, "Enter PIN");
        EXPECT_EQ("Enter PIN", Dlgkit::GetCueBanner(edit));
        Guikit::Type(edit, "1");
        wxImage typed = picture();
        edit->ChangeValue("");
        wxImage emptied = picture();
        EXPECT_EQ(0, DifferentPixels(withHint, emptied));
        EXPECT_GT(DifferentPixels(withHint, typed), 40);
        dialog.EndDialog(2);
    });
}

}  // namespace

namespace {

TEST_F(DlgkitGui, LibraryBracketLeavesTheRunningApplication) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    {
        Dlgkit::DialogLibraryBracket outer;
        Dlgkit::DialogLibraryBracket inner;
        EXPECT_TRUE(outer.Ready());
        EXPECT_TRUE(inner.Ready());
    }
    EXPECT_EQ(app, wxAppConsole::GetInstance());
    // The next window still works.
    ProbeDialog dialog;
    dialog.endOnCommand = true;
    EXPECT_EQ(2, RunDialog(dialog, [&] { Guikit::PressEscape(&dialog); }));
}

TEST_F(DlgkitGui, WizardHelpers) {
    std::vector<std::string> opened;
    Platform::SetShellOpenHook([&](const std::string& address) {
        opened.push_back(address);
        return 0;
    });
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog& d) {
        Dlgkit::PlaceControl(Dlgkit::CreateDialogControl(&d, 207, Dlgkit::kControlEdit, "", 0, 236, 21), 20,
                             100);
        Dlgkit::PlaceControl(Dlgkit::CreateDialogControl(&d, 208, Dlgkit::kControlEdit, "", 0, 236, 21), 20,
                             130);
    };
    RunDialog(dialog, [&] {
        auto* filled = static_cast<wxTextCtrl*>(dialog.GetControl(208));
        filled->ChangeValue(wxString::FromUTF8("ann\xC3\xA9@test.invalid") + wxString(300, 'x'));
        filled->SetFocus();
        Guikit::Settle();
        const std::string text(GetControlTextUtf8(&dialog, 208));
        EXPECT_EQ(std::string("ann\xC3\xA9@test.invalid") + std::string(255 - 17, 'x'), text)
            << "255 characters";
        EXPECT_EQ(filled, wxWindow::FindFocus());
        EXPECT_TRUE(GetControlTextUtf8(&dialog, 207).empty());
        EXPECT_TRUE(Guikit::RunUntil([&] { return wxWindow::FindFocus() == dialog.GetControl(207); }))
            << "an empty field takes the focus";

        Dlgkit::LinkEvent terms(Dlgkit::EVT_DLG_LINK, 225, 0, L"",
                                L"https://www.test.invalid/user-agreement");
        Dlgkit::LinkEvent other(Dlgkit::EVT_DLG_LINK, 224, 0, L"", L"https://www.test.invalid/other");
        Dlgkit::LinkEvent empty(Dlgkit::EVT_DLG_LINK, 225, 0, L"x", L"");
        OpenClickedLink(&dialog, terms);
        OpenClickedLink(&dialog, other);
        OpenClickedLink(&dialog, empty);
        dialog.EndDialog(2);
    });
    Platform::SetShellOpenHook(nullptr);
    EXPECT_EQ(std::vector<std::string>{"https://www.test.invalid/user-agreement"}, opened);
}

// Long work on a worker: the user-interface thread keeps handling events
// (here one the worker waits for), every window takes no input meanwhile and
// takes it again afterwards.
TEST_F(DlgkitGui, RunWhileBusyKeepsTheEventLoopGoing) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    frame->Show();
    std::mutex mutex;
    std::condition_variable handled;
    bool eventHandled = false;
    bool frameEnabledMeanwhile = true;
    wxTheApp->CallAfter([&] {
        frameEnabledMeanwhile = frame->IsEnabled();
        std::lock_guard<std::mutex> lock(mutex);
        eventHandled = true;
        handled.notify_all();
    });
    const int result = Dlgkit::RunWhileBusy([&] {
        std::unique_lock<std::mutex> lock(mutex);
        return handled.wait_for(lock, std::chrono::seconds(20), [&] { return eventHandled; }) ? 7 : -1;
    });
    EXPECT_EQ(7, result) << "the event loop stood still while the worker ran";
    EXPECT_FALSE(frameEnabledMeanwhile);
    EXPECT_TRUE(frame->IsEnabled());
    frame->Destroy();
}

// A box answered with the real Enter key, then busy work at once (the window
// refreshes after an operation's box): the window below gets the focus back
// while it is disabled. Once the work has ended, the real Escape key ends
// that window, as the user expects at once. Also under a window manager
// (dlgkit_gui_window_manager), which hands the focus back itself.
TEST_F(DlgkitGui, EscapeWorksWhenBusyWorkFollowsABox) {
    struct Case {
        const char* name;
        bool inScope;  // the runner inside a scope of its handler (its steps of work in a row)
    } cases[] = {{"runner", false}, {"runner inside a scope", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxDialog dialog(nullptr, wxID_ANY, "Owner of the box", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* apply = new wxButton(&dialog, wxID_APPLY, "Apply");
        column->Add(apply, 0, wxALL, 20);
        column->Add(new wxButton(&dialog, wxID_CANCEL, "Close"), 0, wxALL, 20);
        dialog.SetSizerAndFit(column);
        bool escaped = false;
        Guikit::RunModal(dialog, [&] {
            wxUIActionSimulator input;
            input.MouseMove(dialog.GetScreenRect().GetPosition() + dialog.GetSize() / 2);
            apply->SetFocus();
            ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == apply; }));
            EXPECT_EQ(Guikit::AnswerBoxWithEnter(dialog), wxID_OK);
            // The refresh: it lasts until the window below has the focus back.
            std::atomic<bool> back{false};
            wxTimer look;
            look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { back = dialog.IsActive(); });
            look.Start(10);
            std::optional<Dlgkit::BusyScope> scope;
            if (c.inScope) scope.emplace(&dialog);
            Dlgkit::RunWhileBusy(
                [&] {
                    for (int i = 0; i < 500 && !back; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return 0;
                },
                &dialog);
            scope.reset();
            look.Stop();
            Settle();
            input.Char(WXK_ESCAPE);
            escaped = RunUntil([&] { return !dialog.IsModal(); });
            if (!escaped) dialog.EndModal(wxID_ABORT);
        });
        EXPECT_TRUE(escaped) << "Escape did not end the window";
    }
}

// The "Please wait..." notice on screen, or null.
wxWindow* PleaseWaitNotice() {
    for (wxWindow* top : wxTopLevelWindows) {
        if (!top->IsShown()) continue;
        for (wxWindow* child : top->GetChildren())
            for (wxWindow* inner : child->GetChildren())
                if (inner->GetLabel() == L"Please wait\u2026") return top;
    }
    return nullptr;
}

// Work that lasts shows "Please wait..." with a moving bar over the window
// that waits; afterwards the notice is gone and the focus is back on the
// control that had it (the toolkit drops the focus of a disabled window).
TEST_F(DlgkitGui, RunWhileBusyShowsPleaseWaitAndGivesTheFocusBack) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    auto* first = new wxButton(frame, wxID_ANY, "First", wxPoint(0, 0));
    auto* focused = new wxButton(frame, wxID_ANY, "Focused", wxPoint(0, 40));
    frame->Show();
    focused->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == focused; }));
    (void)first;
    auto notice = [] { return PleaseWaitNotice() != nullptr; };
    std::mutex mutex;
    std::condition_variable seen;
    bool noticeSeen = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!notice()) return;
        std::lock_guard<std::mutex> lock(mutex);
        noticeSeen = true;
        seen.notify_all();
    });
    look.Start(20);
    const int result = Dlgkit::RunWhileBusy(
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            return seen.wait_for(lock, std::chrono::seconds(20), [&] { return noticeSeen; }) ? 1 : 0;
        },
        frame);
    look.Stop();
    EXPECT_EQ(result, 1) << "no notice while the work lasted";
    EXPECT_TRUE(RunUntil([&] { return !notice(); })) << "the notice stayed";
    EXPECT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == focused; })) << "the focus was not given back";
    frame->Destroy();
}

// Steps of work in a row keep one notice; the second step's greying of the
// windows leaves it as it is: never drawn greyed, with an empty bar.
TEST_F(DlgkitGui, PleaseWaitIsNeverGreyedByTheNextStep) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    new wxButton(frame, wxID_ANY, "Focused", wxPoint(0, 40));
    frame->Show();
    std::mutex mutex;
    std::condition_variable seen;
    int step = 0;         // the step whose notice the timer looks for
    int stepsSeen = 0;    // steps that saw a notice
    bool greyed = false;  // a notice seen insensitive
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxWindow* shown = PleaseWaitNotice();
        if (shown == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (!shown->IsEnabled() || !gtk_widget_is_sensitive(shown->m_widget)) greyed = true;
        if (const char* dir = std::getenv("TOLVANE_PICTURE_DIR"); dir != nullptr && step == 2)
            Guikit::SavePicture(shown, wxString(dir) + "/please_wait_second_step.png");
        if (stepsSeen < step) {
            stepsSeen = step;
            seen.notify_all();
        }
    });
    look.Start(20);
    for (int n = 1; n <= 2; ++n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            step = n;
        }
        const int result = Dlgkit::RunWhileBusy(
            [&, n] {
                std::unique_lock<std::mutex> lock(mutex);
                return seen.wait_for(lock, std::chrono::seconds(20), [&] { return stepsSeen >= n; }) ? 1 : 0;
            },
            frame);
        EXPECT_EQ(result, 1) << "no notice in step " << n;
    }
    look.Stop();
    EXPECT_FALSE(greyed) << "the notice was drawn greyed";
    EXPECT_TRUE(RunUntil([] { return PleaseWaitNotice() == nullptr; })) << "the notice stayed";
    frame->Destroy();
}

}  // namespace
