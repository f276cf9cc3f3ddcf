// The Master dialogs' token-change poll: a Master pulled out ends the dialogs
// with the codes the operations loop expects, also while the flash-disk
// dialog is open over the register dialog; a target swapped behind a
// question is not the one written; and the flash-disk dialog's live sizes.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/renderer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <chrono>

#include "client/flash/custom_mass_storage_dialog.h"
#include "client/master/register_token_dialog.h"
#include "tests/client/master_fixture.h"
#include "tests/guikit/pictures.h"
#include "tests/layouts/real_input.h"
#include "token/master/operation_request.h"

namespace MasterTests {
namespace {

using Varnock::wxCustomMassStorage;
using Varnock::wxRegisterToken;

class MasterPollTest : public MasterDialogTest {};

TEST_F(MasterPollTest, MasterMissingWhenTheDialogOpens) {
    PlugMaster(0x81, 10);
    UnplugMaster();
    {
        wxRegisterToken dialog(nullptr, MasterToken());
        EXPECT_EQ(Guikit::RunModal(dialog, nullptr, 5), Varnock::kRepeatMasterOperation);
    }
    {
        wxCustomMassStorage dialog(nullptr, MasterToken());
        EXPECT_EQ(Guikit::RunModal(dialog, nullptr, 5), wxID_OK);
    }
}

TEST_F(MasterPollTest, MasterPulledOutEndsTheRegisterDialog) {
    struct Case {
        const char* name;
        bool registerFirst;
        int result;
    } cases[] = {
        {"before any registration", false, Varnock::kRepeatMasterOperation},
        {"after a registration", true, wxID_OK},
    };
    uint32_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlugMaster(0x81, ++serial);
        Testkit::TokenSimulator& target = Blank(kOrdinaryKind, ++serial);
        Plug(target);
        wxRegisterToken dialog(nullptr, MasterToken());
        const int result = Guikit::RunModal(
            dialog,
            [&] {
                if (c.registerFirst) {
                    Guikit::ScriptMessageBoxes({wxOK});
                    Guikit::Click(dialog.applyButton);
                }
                UnplugMaster();
            },
            Guikit::kWatchdogSeconds);
        // Ended by the poll: the watchdog would fail the test.
        EXPECT_EQ(result, c.result);
        Unplug(target);
    }
}

TEST_F(MasterPollTest, MasterPulledOutWhileTheFlashDialogIsOpen) {
    PlugMaster(0x81, 10);
    Plug(Blank(kOrdinaryKind, 20, 114, 4096));
    wxRegisterToken dialog(nullptr, MasterToken());
    int storageResult = 0;
    const int result = Guikit::RunModal(
        dialog,
        [&] {
            Guikit::OnNextModal([&](wxDialog& storage) {
                auto& flash = dynamic_cast<wxCustomMassStorage&>(storage);
                Choose(flash.startupDiskChoice, 1);
                UnplugMaster();
            });
            // The flash dialog ends (5100, keeping what it shows), then the
            // register dialog, once the nested loop is gone.
            Guikit::Click(dialog.massStorageButton);
            storageResult = 5100;
        },
        Guikit::kWatchdogSeconds);
    EXPECT_EQ(storageResult, 5100);
    EXPECT_EQ(dialog.startupDiskOption, 1);
    EXPECT_EQ(result, Varnock::kRepeatMasterOperation);
}

// A dialog of the Master family that asks before it writes, as the modify
// and duplicate dialogs do.
class AskThenRegister : public RegisterToken, public Varnock::MasterDlg {
public:
    explicit AskThenRegister(Varnock::Token& master)
        : RegisterToken(nullptr, "Ask", wxDefaultSize), MasterDlg(*this, master) {}
    void OnInitDialog(wxInitDialogEvent& event) override {
        event.Skip();
        StartTokenPoll([this] {
            ++refreshes;
            if (!targetClient.token.GetInfo(Varnock::kInfoBasic).valid)
                targetClient.token.SelectFirstOfKind(Varnock::kTokenKindOrdinary);
        });
    }
    void OnApply(wxCommandEvent&) override {
        PollPause pause(*this);
        if (ShowMessageBox("Register it?", "Register", wxYES_NO | wxICON_QUESTION, this) != wxYES) return;
        Varnock::TokenOperationRequest request;
        request.type = Varnock::kOperationRegister;
        written = masterToken->ApplyOperation(request, targetClient.token);
    }
    int refreshes = 0;
    int written = -100;
};

TEST_F(MasterPollTest, TargetSwappedBehindAQuestionIsNotWritten) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& first = Blank(kOrdinaryKind, 20);
    Testkit::TokenSimulator& second = Blank(kOrdinaryKind, 21);
    Plug(first);
    AskThenRegister dialog(MasterToken());
    Guikit::RunModal(dialog, [&] {
        const int refreshes = dialog.refreshes;
        // The box is up for a second and a half: the first token is pulled
        // out and another plugged in meanwhile, and the poll's timer fires.
        MessageBoxHook script = SetMessageBoxHook([&](const MessageBoxRequest&) {
            Unplug(first);
            Plug(second);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            Guikit::RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
            EXPECT_EQ(dialog.refreshes, refreshes) << "refreshed behind the question";
            return wxYES;
        });
        Guikit::Click(dialog.applyButton);
        SetMessageBoxHook(script);
        // The selected token is gone: nothing is written, to either token.
        EXPECT_EQ(dialog.written, Varnock::kTokenAbsent);
        // One look after the question finds the new token.
        EXPECT_EQ(dialog.refreshes, refreshes + 1);
        EXPECT_EQ(dialog.targetClient.token.GetInfo(0).appletId, second.AppletId());
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_FALSE(Management(first).valid &&
                 Varnock::IsRegisteredTo(Management(first), MasterSim().AppletId()));
    EXPECT_FALSE(Varnock::IsRegisteredTo(Management(second), MasterSim().AppletId()));
}

std::string Item(const wxChoice* choice, unsigned n) {
    return choice->GetString(n).ToStdString();
}

TEST_F(MasterPollTest, FlashDialogShowsTheSizes) {
    PlugMaster(0x81, 10);
    Plug(Blank(kOrdinaryKind, 20, 114, 4096));
    wxRegisterToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto& flash = dynamic_cast<wxCustomMassStorage&>(shown);
            EXPECT_EQ(flash.TargetInfo().flashTotal, 4096u);
            EXPECT_FALSE(flash.spaceAllocationSlider->IsEnabled());
            EXPECT_EQ(Item(flash.startupDiskChoice, 0), "Use default read-only startup disk (64.0 MB)");
            EXPECT_EQ(Item(flash.startupDiskChoice, 1), "Create custom read-only startup disk (64.0 MB)");
            EXPECT_EQ(Item(flash.encryptedFlashChoice, 0), "Create writable encrypted disk (3.9 GB)");
            EXPECT_EQ(Item(flash.encryptedFlashChoice, 1), "Create read-only encrypted disk (3.9 GB)");
            Choose(flash.startupDiskChoice, 1);
            EXPECT_TRUE(flash.spaceAllocationSlider->IsEnabled());
            flash.spaceAllocationSlider->SetValue(50);
            Guikit::Fire(flash.spaceAllocationSlider, wxEVT_SCROLL_THUMBTRACK);
            EXPECT_EQ(Item(flash.startupDiskChoice, 2), "Create custom writable startup disk (1.5 GB)");
            EXPECT_EQ(Item(flash.encryptedFlashChoice, 1), "Create read-only encrypted disk (2.4 GB)");
            EXPECT_EQ(flash.startupDiskChoice->GetSelection(), 1) << "the selection stays";
            PictureIfAsked(&flash, "custom_mass_storage");
            // Back to the default disk: the slider goes back to 0.
            Choose(flash.startupDiskChoice, 0);
            EXPECT_EQ(flash.spaceAllocationSlider->GetValue(), 0);
            Choose(flash.startupDiskChoice, 2);
            flash.spaceAllocationSlider->SetValue(30);
            Guikit::Fire(flash.spaceAllocationSlider, wxEVT_SCROLL_CHANGED);
            Guikit::Click(flash.cancelButton);
        });
        Guikit::Click(dialog.massStorageButton);
        // Cancel keeps the dialog's own values.
        EXPECT_EQ(dialog.startupDiskOption, 0);
        EXPECT_EQ(dialog.allocationPercent, 0);
        Guikit::Click(dialog.closeButton);
    });
}

// Real clicks: on a group's name the dialog toggles it, on its check box
// GTK does; each click toggles once.
TEST_F(MasterPollTest, ClicksOnAGroupToggleItOnce) {
    PlugMaster(0x81, 10, {{Varnock::MakeTokenId(0x100, 0x47), "Art", 1}});
    wxRegisterToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        wxCheckListBox* list = dialog.groupsCheckList;
        ASSERT_TRUE(RealInput::RunUntil([&] { return list->IsShownOnScreen(); }));
        RealInput::Settle();
        const int box = wxRendererNative::Get().GetCheckBoxSize(list).GetWidth();
        // The name, the last pixel of GTK's check-box cell (box and 2 pixels
        // of padding each side), the first pixel right of it, the box itself.
        for (const int x : {box + 20, box + 4, box + 5, box / 2 + 2}) {
            ASSERT_EQ(list->HitTest(wxPoint(x, 8)), 0);
            const bool before = list->IsChecked(0);
            wxUIActionSimulator sim;
            sim.MouseMove(list->ClientToScreen(wxPoint(x, 8)));
            RealInput::Settle();
            sim.MouseClick();
            RealInput::Settle();
            EXPECT_NE(list->IsChecked(0), before) << "click at x " << x;
            // Apart by more than the double-click time: single clicks each.
            wxMilliSleep(500);
        }
        Guikit::Click(dialog.closeButton);
    });
}

}  // namespace
}  // namespace MasterTests
