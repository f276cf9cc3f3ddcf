// The Master windows paint before they wait for the tokens and keep serving
// events while they read or write them on a worker; after the menu, the
// cached credentials are tried while the event loop keeps serving the windows.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "client/certificates/piv_admin_dialog.h"
#include "client/flash/custom_mass_storage_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/groups/sync_master_groups_dialog.h"
#include "client/master/clear_token_dialog.h"
#include "client/master/duplicate_token_dialog.h"
#include "client/master/master_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/master/master_operations.h"
#include "client/master/modify_token_dialog.h"
#include "client/master/register_token_dialog.h"
#include "tests/client/personalize_flow_fixture.h"
#include "token/features/personalization_data.h"

namespace MasterTests {
namespace {

// Holds token reads made off the user-interface thread until that thread has
// served a timer event, which it can only do when the read is not its own; a
// read made on the user-interface thread is counted. (A timer, not CallAfter:
// an event queued from another thread may wait for the next idle wake-up.)
class HeldReads {
public:
    explicit HeldReads(Testkit::SimPcsc& pcsc) : pcsc_(pcsc) {
        serve_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!waiting_) return;
            }
            if (whileHeld_) whileHeld_();
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_ = false;
            ++served_;
            changed_.notify_all();
        });
        serve_.Start(10);
        pcsc_.OnTransmit([this] {
            if (wxIsMainThread()) {
                ++onUiThread_;
                return;
            }
            if (holding_.exchange(false) == false) return;
            std::unique_lock<std::mutex> lock(mutex_);
            waiting_ = true;
            changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !waiting_; });
            waiting_ = false;
        });
    }
    ~HeldReads() {
        pcsc_.OnTransmit(nullptr);
        serve_.Stop();
    }

    // The next read off the user-interface thread is held; `whileHeld` runs
    // on the user-interface thread meanwhile.
    void HoldNext(std::function<void()> whileHeld = nullptr) {
        whileHeld_ = std::move(whileHeld);
        holding_ = true;
    }
    // Reads held while the user-interface thread served an event.
    int Served() {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_;
    }
    int OnUiThread() const { return onUiThread_; }

private:
    Testkit::SimPcsc& pcsc_;
    wxTimer serve_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;  // under `mutex_`: a read is held
    int served_ = 0;        // under `mutex_`
    std::atomic<bool> holding_{false};
    std::atomic<int> onUiThread_{0};
    std::function<void()> whileHeld_;
};

class MasterFirstPaint : public FlowTest {};

// Each Master window is painted at once, reads its tokens on a worker while
// it keeps serving events and shows that it reads them, has its final size
// before that read ends, and then gives the focus to a control where Enter
// starts nothing long: Escape cancels it.
TEST_F(MasterFirstPaint, EachWindowReadsOnAWorkerAtItsFinalSizeAndThenTakesTheFocus) {
    struct Case {
        const char* name;
        int operation;  // -1: the flash-disk dialog of the register dialog
        const char* focus;  // the label (or first item) of the control with the focus
    } cases[] = {
        {"register", Varnock::kRegisterTokens, "Close"},
        {"duplicate", Varnock::kDuplicateTokens, "USB token - Pupil"},
        {"modify", Varnock::kModifyTokens, "Close"},
        {"clear", Varnock::kClearTokens, "Close"},
        {"groups", Varnock::kEditGroups, "groups"},
        {"smart cards", Varnock::kManageSmartCards, "Close"},
        {"flash disk", -1, "Use default"},
    };
    PlugMaster(0x81, 10, {{Varnock::MakeTokenId(0x10203040, 0x81), "Class 4B", 1}});
    Registered(kOrdinaryKind, 20, "Pupil");
    Plug(Blank(kOrdinaryKind, 21, 114, 4096));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxDialog> dialog =
            c.operation >= 0 ? Varnock::MakeMasterOperationDialog(c.operation, nullptr, MasterToken())
                             : std::make_unique<Varnock::wxCustomMassStorage>(nullptr, MasterToken());
        ASSERT_TRUE(dialog);
        int paints = 0;
        dialog->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
            event.Skip();
            ++paints;
        });
        HeldReads reads(Pcsc());
        int paintsWhileHeld = -1;
        wxSize sizeWhileHeld;
        bool readingShown = false;
        reads.HoldNext([&] {
            paintsWhileHeld = paints;
            sizeWhileHeld = dialog->GetSize();
            for (wxWindow* child : dialog->GetChildren()) {
                if (child->GetLabel().Contains(Varnock::kReadingTokensText)) readingShown = true;
                if (auto* choice = dynamic_cast<wxChoice*>(child))
                    readingShown =
                        readingShown || choice->GetStringSelection() == Varnock::kReadingTokensText;
            }
        });
        Guikit::RunModal(*dialog, [&] {
            EXPECT_EQ(reads.Served(), 1) << "the first read was not held on a worker";
            EXPECT_EQ(reads.OnUiThread(), 0) << "a token was read on the user-interface thread";
            EXPECT_GT(paintsWhileHeld, 0) << "not painted before its first read ended";
            if (c.operation != -1) {
                EXPECT_TRUE(readingShown) << "no \"Reading tokens...\" while it read";
            }
            EXPECT_EQ(dialog->GetSize(), sizeWhileHeld) << "re-sized after its first read";
            // The level choice, disabled while the tokens were read, takes input again.
            if (auto* duplicate = dynamic_cast<Varnock::wxDuplicateToken*>(dialog.get())) {
                EXPECT_TRUE(duplicate->securityLevelChoice->IsEnabled());
            }
            if (auto* registering = dynamic_cast<Varnock::wxRegisterToken*>(dialog.get())) {
                EXPECT_TRUE(registering->securityLevelChoice->IsEnabled());
                EXPECT_TRUE(registering->securityLevelLabel->IsEnabled()) << "its label stayed greyed";
            }
            wxWindow* focus = wxWindow::FindFocus();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(wxGetTopLevelParent(focus), dialog.get());
            wxString shown = focus->GetLabel();
            if (auto* choice = dynamic_cast<wxChoice*>(focus)) shown = choice->GetStringSelection();
            if (dynamic_cast<wxListCtrl*>(focus) != nullptr) shown = "groups";
            EXPECT_TRUE(shown.StartsWith(c.focus)) << shown;
            // Enter there starts nothing: no text field (Enter would press Apply).
            EXPECT_EQ(dynamic_cast<wxTextCtrl*>(focus), nullptr);
            Guikit::PressEscape(focus);
        });
        EXPECT_FALSE(dialog->IsShown()) << "Escape did not end it";
    }
}

// Each Master operation reads and writes its tokens on a worker: the first
// read after Apply is held until the user-interface thread has served an
// event, and no token is read on that thread meanwhile.
class MasterOperationHeld : public FlowTest {
protected:
    void Apply(wxDialog& dialog, wxWindow* apply, wxWindow* close, const std::string& caption) {
        HeldReads reads(Pcsc());
        Guikit::RunModal(dialog, [&] {
            const int before = reads.OnUiThread();
            Guikit::ScriptMessageBoxes({wxOK});
            reads.HoldNext();
            Guikit::Click(apply);
            EXPECT_EQ(reads.Served(), 1) << "the operation was not held on a worker";
            EXPECT_EQ(reads.OnUiThread(), before) << "a token was read on the user-interface thread";
            ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption.utf8_string(), caption);
            Guikit::Click(close);
        });
        EXPECT_EQ(reads.OnUiThread(), 0) << "a token was read on the user-interface thread";
    }
};

struct HeldOperation {
    const char* name;
    int operation;
    bool pupil;           // a token registered to the Master, personalized "Pupil"
    bool blank;           // a blank token
    const char* caption;  // of the box that ends the operation
};

class MasterOperationTable : public MasterOperationHeld,
                             public ::testing::WithParamInterface<HeldOperation> {
protected:
    // The tokens the operation needs, its dialog and the dialog's Apply.
    void Open() {
        const HeldOperation& c = GetParam();
        PlugMaster(0x81, 10);
        if (c.pupil) Registered(kOrdinaryKind, 20, "Pupil");
        if (c.blank) Plug(Blank(kOrdinaryKind, 21));
        MakeDialog();
    }
    // A new dialog of the operation on the same tokens.
    void MakeDialog() {
        dialog = Varnock::MakeMasterOperationDialog(GetParam().operation, nullptr, MasterToken());
        ASSERT_TRUE(dialog);
        apply = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (dynamic_cast<wxButton*>(child) && child->GetLabel() == "Apply") apply = child;
        ASSERT_NE(apply, nullptr);
    }

    std::unique_ptr<wxDialog> dialog;
    wxWindow* apply = nullptr;
};

TEST_P(MasterOperationTable, IsHeldOnAWorker) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Apply(*dialog, apply, dialog->FindWindow(wxID_CANCEL), GetParam().caption);
}

// The box that ends the operation answered with the real Enter key, as a
// user answers it: the window refreshes (the Duplicate reads its tokens on a
// worker, the poll may) while the focus comes back to it, and then the real
// Escape key ends it at once. Also under a window manager
// (client_gui_window_manager).
TEST_P(MasterOperationTable, EscapeEndsItAfterItsBox) {
    ASSERT_NO_FATAL_FAILURE(Open());
    bool escaped = false;
    Guikit::RunModal(*dialog, [&] {
        wxUIActionSimulator input;
        input.MouseMove(dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2);
        apply->SetFocus();  // as the user's click leaves it
        ASSERT_TRUE(Guikit::RunUntil([&] { return wxWindow::FindFocus() == apply; }));
        Guikit::ScriptMessageBoxAction(wxOK, [&] { Guikit::AnswerBoxWithEnter(*dialog); }, 0);
        Guikit::Click(apply);
        ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption.utf8_string(), GetParam().caption);
        EXPECT_TRUE(Guikit::RunUntil([&] { return dialog->IsActive(); })) << "the window is not active again";
        Guikit::Settle();
        // An Enter meant for the box and typed once more runs nothing again.
        EXPECT_NE(wxWindow::FindFocus(), apply) << "the focus stayed on Apply";
        input.Char(WXK_ESCAPE);
        escaped = Guikit::RunUntil([&] { return !dialog->IsModal(); });
        if (!escaped) dialog->EndModal(wxID_ABORT);
    });
    EXPECT_TRUE(escaped) << "Escape did not end it";
}

// A close asked while the window reads its tokens (Close, Escape or the
// title bar's close box, which the toolkit ignores on a disabled window) ends
// it once the read has ended; one asked during the write ends it once the
// write has ended and its box was shown.
TEST_P(MasterOperationTable, CloseAskedWhileItWorksIsHonoured) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Close {
        const char* name;
        std::function<void(wxDialog&)> ask;
    } const closes[] = {
        {"Close", [](wxDialog& d) { Guikit::Click(d.FindWindow(wxID_CANCEL)); }},
        {"Escape", [](wxDialog& d) { Guikit::PressEscape(&d); }},
        {"close box",
         [](wxDialog& d) {
             if (d.IsEnabled()) Guikit::CloseBox(d);
         }},
    };
    for (const Close& close : closes) {
        SCOPED_TRACE(close.name);
        ASSERT_NO_FATAL_FAILURE(MakeDialog());
        HeldReads reads(Pcsc());
        reads.HoldNext([&] { close.ask(*dialog); });
        EXPECT_EQ(Guikit::RunModal(*dialog, nullptr, 20), wxID_CANCEL) << "the close during the read was lost";
        EXPECT_EQ(reads.Served(), 1);
    }
    SCOPED_TRACE("during the write");
    ASSERT_NO_FATAL_FAILURE(MakeDialog());
    HeldReads reads(Pcsc());
    bool openAfterApply = true;
    const int result = Guikit::RunModal(*dialog, [&] {
        Guikit::ScriptMessageBoxes({wxOK});
        reads.HoldNext([&] { closes[0].ask(*dialog); });
        Guikit::Click(apply);
        ASSERT_FALSE(Guikit::ShownMessageBoxes().empty()) << "the write was cut";
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption.utf8_string(), GetParam().caption);
        openAfterApply = dialog->IsModal();
        if (openAfterApply) dialog->EndModal(wxID_ABORT);
    });
    EXPECT_FALSE(openAfterApply) << "the close during the write was lost";
    EXPECT_EQ(result, wxID_CANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    Each, MasterOperationTable,
    ::testing::Values(
        HeldOperation{"Register", Varnock::kRegisterTokens, false, true, "Registration Complete"},
        HeldOperation{"Duplicate", Varnock::kDuplicateTokens, true, true, "Duplication Complete"},
        HeldOperation{"Modify", Varnock::kModifyTokens, true, false, "Modification Complete"},
        HeldOperation{"Clear", Varnock::kClearTokens, false, true, "USB token Cleared"}),
    [](const ::testing::TestParamInfo<HeldOperation>& info) { return info.param.name; });

// The group list's write, with the Master's session, ends the dialog.
TEST_F(MasterOperationHeld, GroupNames) {
    PlugMaster(0x81, 10, {{Varnock::MakeTokenId(0x10203040, 0x81), "Class 4B", 1}});
    // Unlocked as the operations loop unlocks it: the PIN and a security answer.
    Testkit::PersonalizeSimToken(MasterSim(), "Teacher", kMasterPin, {"Pet?"}, {"rex"});
    ASSERT_EQ(MasterToken().VerifyPin(kMasterPin), 0);
    ASSERT_EQ(MasterToken().VerifySecurityAnswer("rex", 1), 0);
    Varnock::wxCreateGroups dialog(nullptr, MasterToken());
    HeldReads reads(Pcsc());
    const int result = Guikit::RunModal(dialog, [&] {
        long row = 0;
        while (row < dialog.groupList->GetItemCount() && dialog.groupList->GetItemText(row) != "Class 4B")
            ++row;
        ASSERT_TRUE(dialog.ApplyGroupRename("Class 4C", row, false));
        reads.HoldNext();
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(reads.Served(), 1) << "the write was not held on a worker";
    EXPECT_EQ(reads.OnUiThread(), 0) << "a token was read on the user-interface thread";
}

TEST_F(MasterOperationHeld, PivSettings) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& pupil = Registered(kOrdinaryKind, 20, "Pupil");
    Varnock::wxPivAdmin dialog(nullptr, MasterToken(), pupil.AppletId());
    Apply(dialog, dialog.applyButton, dialog.closeButton, "Changes Applied");
}

// The group copy reads the other Master once it is on screen, on a worker.
TEST_F(MasterOperationHeld, GroupCopyReadsTheOtherMaster) {
    PlugMaster(0x81, 10, {{Varnock::MakeTokenId(0x10203040, 0x81), "Class 4B", 1}});
    Testkit::TokenSimulator& office = Blank(0x81, 30);
    office.SetDataObject(Varnock::kTagDescription, Bytes("Office"));
    Plug(office);
    Varnock::wxCreateGroups dialog(nullptr, MasterToken());
    HeldReads reads(Pcsc());
    Guikit::RunModal(dialog, [&] {
        bool readingShown = false;
        reads.HoldNext([&] {
            for (wxDialog* open : Guikit::OpenModals())
                if (auto* sync = dynamic_cast<Varnock::wxSyncMasterGroups*>(open))
                    readingShown =
                        Label(sync->sourceText) == wxString(Varnock::kReadingTokensText).utf8_string();
        });
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto& sync = dynamic_cast<Varnock::wxSyncMasterGroups&>(shown);
            EXPECT_EQ(reads.Served(), 1) << "the other Master was not read on a worker";
            EXPECT_TRUE(readingShown);
            EXPECT_EQ(Label(sync.sourceText), "Master - Office");
            Guikit::Click(sync.cancelButton);
        });
        Guikit::Click(dialog.syncNamesButton);
        Guikit::Click(dialog.cancelButton);
    });
    EXPECT_EQ(reads.OnUiThread(), 0) << "a token was read on the user-interface thread";
}

// After the menu the Master's cached credentials are tried: the read is held
// here until the user-interface thread has served an event, which it can only
// do when the read is not its own.
TEST_F(MasterFirstPaint, TheCredentialsAreTriedWhileTheWindowsKeepPainting) {
    Testkit::TokenSimulator& master = PlugMaster(0x81, 10);
    master.SetDataObject(0x5FC503, Bytes(Varnock::kNoQuestionsText));
    Select(master);
    ASSERT_EQ(client_->token.VerifyPin(kMasterPin), 0);

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> firstRead{false}, readOffTheLoop{false};
    bool served = false;  // under `mutex`
    Expect<Varnock::wxMasterMenu>([&](Varnock::wxMasterMenu& menu) {
        Pcsc().OnTransmit([&] {
            if (firstRead.exchange(true) || wxIsMainThread()) return;
            readOffTheLoop = true;
            wxTheApp->CallAfter([&] {
                std::lock_guard<std::mutex> lock(mutex);
                served = true;
                changed.notify_all();
            });
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return served; });
        });
        Guikit::Click(menu.clearButton);
    });
    Expect<Varnock::wxClearToken>([&](Varnock::wxClearToken& dialog) {
        Pcsc().OnTransmit(nullptr);
        Guikit::Click(dialog.closeButton);
    });
    client_->RunMasterOperations(-1);
    Pcsc().OnTransmit(nullptr);
    EXPECT_TRUE(firstRead);
    EXPECT_TRUE(readOffTheLoop) << "the credentials were tried on the user-interface thread";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(served) << "no event was served while the read was held";
}

}  // namespace
}  // namespace MasterTests
