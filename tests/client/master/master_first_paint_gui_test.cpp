// The Master windows paint before they wait for the tokens: each dialog is on
// screen and painted before its first token read, and keeps its centre when
// that read re-sizes it; after the menu, the cached credentials are tried
// while the event loop keeps serving the windows.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "client/flash/custom_mass_storage_dialog.h"
#include "client/master/clear_token_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/master/master_operations.h"
#include "tests/client/personalize_flow_fixture.h"
#include "token/features/personalization_data.h"

namespace MasterTests {
namespace {

class MasterFirstPaint : public FlowTest {};

TEST_F(MasterFirstPaint, EachDialogIsPaintedBeforeItReadsATokenAndKeepsItsCentre) {
    struct Case {
        const char* name;
        int operation;  // -1: the flash-disk dialog of the register dialog
    } cases[] = {
        {"register", Varnock::kRegisterTokens},       {"duplicate", Varnock::kDuplicateTokens},
        {"modify", Varnock::kModifyTokens},           {"clear", Varnock::kClearTokens},
        {"groups", Varnock::kEditGroups},             {"smart cards", Varnock::kManageSmartCards},
        {"flash disk", -1},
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
        // What the dialog showed when it first read a token.
        int paintsAtFirstRead = -1;
        bool shownAtFirstRead = false;
        wxRect rectAtFirstRead;
        Pcsc().OnTransmit([&] {
            if (!wxIsMainThread() || paintsAtFirstRead >= 0) return;
            paintsAtFirstRead = paints;
            shownAtFirstRead = dialog->IsShownOnScreen();
            rectAtFirstRead = dialog->GetRect();
        });
        Guikit::RunModal(*dialog, [&] {
            Pcsc().OnTransmit(nullptr);
            EXPECT_NE(paintsAtFirstRead, -1) << "no token read before the dialog was ready";
            EXPECT_GT(paintsAtFirstRead, 0) << "a token was read before the dialog was painted";
            EXPECT_TRUE(shownAtFirstRead);
            // Twice the centre's move: within a pixel, as halves round.
            wxPoint moved;
            const bool kept = Guikit::RunUntil([&] {
                const wxRect now = dialog->GetRect();
                moved = (now.GetTopLeft() + now.GetBottomRight()) -
                        (rectAtFirstRead.GetTopLeft() + rectAtFirstRead.GetBottomRight());
                return std::abs(moved.x) <= 2 && std::abs(moved.y) <= 2;
            });
            EXPECT_TRUE(kept) << "re-sized off its centre by " << moved.x / 2 << "," << moved.y / 2;
            dialog->EndModal(wxID_CANCEL);
        });
        Pcsc().OnTransmit(nullptr);
    }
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
