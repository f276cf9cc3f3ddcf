/*
 * Checks the mass storage layout in two ways. The first tests build the dialog and look at its
 * event routing, its endings and its starting values. The last two show it and drive the slider
 * with real keys and a real mouse drag, using a subclass that keeps the type of each scroll event
 * in order of arrival. Input reaches the dialog through the event loop, so those tests wait for
 * the slider before they compare anything.
 */
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "dialogs/layouts/custom_mass_storage.h"
#include "tests/layouts/layout_checks.h"
#include "tests/layouts/real_input.h"

namespace {

// Overrides the layout's handlers with recording ones, so the test sees which handler an event
// reaches without running what the handler does.
struct RecCustomMassStorage : CustomMassStorage, Recorder {
    using CustomMassStorage::CustomMassStorage;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnDiskChoice, wxCommandEvent)
    RECORD(OnAllocationScroll, wxScrollEvent)
    RECORD(OnOK, wxCommandEvent)
};

TEST(CustomMassStorageLayout, EachEventReachesItsHandler) {
    RecCustomMassStorage dialog(nullptr, "test");
    // Both choices share OnDiskChoice and the nine scroll types share OnAllocationScroll.
    // wxWidgets sends each scroll type as an event of its own, so each has a row: a binding lost
    // for one type would not show in the others.
    ExpectEachEventReachesItsHandler<RecCustomMassStorage>(
        dialog, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(startupDiskChoice, wxEVT_CHOICE, OnDiskChoice),
                    ON(encryptedFlashChoice, wxEVT_CHOICE, OnDiskChoice),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_TOP, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_BOTTOM, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_LINEUP, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_LINEDOWN, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_PAGEUP, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_PAGEDOWN, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_THUMBTRACK, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_THUMBRELEASE, OnAllocationScroll),
                    ON(spaceAllocationSlider, wxEVT_SCROLL_CHANGED, OnAllocationScroll),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                });
}

TEST(CustomMassStorageLayout, OkIsNotTheStockOkButton) {
    auto make = Make<CustomMassStorage>();
    // OK is expected to leave the dialog open, because its button does not carry wxID_OK and
    // wxDialog therefore does not close by itself. Closing is left to an OnOK override.
    ExpectEndings({
        {"OK", make, CLICK(CustomMassStorage, okButton), kStillOpen},
        {"Cancel", make, CLICK(CustomMassStorage, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
    });
}

TEST(CustomMassStorageLayout, StartsWithDefaultDisksAndNoAllocation) {
    CustomMassStorage dialog(nullptr, "test");
    EXPECT_EQ(dialog.startupDiskChoice->GetCount(), 3u);
    EXPECT_EQ(dialog.startupDiskChoice->GetSelection(), 0);
    EXPECT_EQ(dialog.encryptedFlashChoice->GetCount(), 2u);
    EXPECT_EQ(dialog.encryptedFlashChoice->GetSelection(), 0);
    EXPECT_EQ(dialog.spaceAllocationSlider->GetValue(), 0);
    EXPECT_EQ(dialog.spaceAllocationSlider->GetMin(), 0);
    EXPECT_EQ(dialog.spaceAllocationSlider->GetMax(), 100);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
    EXPECT_NE(dialog.okButton->GetId(), wxID_OK);
}

// What the slider sends when a user moves it, whatever the key or gesture.
struct ScrollWatcher : CustomMassStorage {
    using CustomMassStorage::CustomMassStorage;
    // Event types in the order they arrived; the tests compare the order as well as the contents.
    std::vector<wxEventType> scrolls;
    void OnAllocationScroll(wxScrollEvent& event) override {
        scrolls.push_back(event.GetEventType());
        // Skipping lets wxWidgets go on with its own handling of the event after it has been
        // noted.
        event.Skip();
    }
};

TEST(CustomMassStorageLayout, KeysOnTheSliderReachTheScrollHandler) {
    // The rows are one sequence, not separate cases: each value follows from the one before. From
    // 0 the right arrow gives 1, End gives 100, the left arrow gives 99 and Home returns to 0.
    // Reordering them breaks the expected values.
    const struct {
        const char* name;
        int key;
        int value;
        wxEventType scroll;
    } rows[] = {
        {"right arrow", WXK_RIGHT, 1, wxEVT_SCROLL_LINEDOWN},
        {"End", WXK_END, 100, wxEVT_SCROLL_BOTTOM},
        {"left arrow", WXK_LEFT, 99, wxEVT_SCROLL_LINEUP},
        {"Home", WXK_HOME, 0, wxEVT_SCROLL_TOP},
    };
    ScrollWatcher dialog(nullptr, "test");
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.spaceAllocationSlider));
    wxUIActionSimulator sim;
    for (const auto& row : rows) {
        // Forgets the previous key's events, so the comparison below covers this key alone.
        dialog.scrolls.clear();
        sim.Char(row.key);
        EXPECT_TRUE(RealInput::RunUntil([&] {
            return dialog.spaceAllocationSlider->GetValue() == row.value;
        })) << row.name;
        // The value can be right before the last event has been handled, so the remaining events
        // are let through before the list is compared.
        RealInput::Settle();
        // The whole list is compared: one event for the kind of move, then one for the change, and
        // nothing else.
        EXPECT_EQ(dialog.scrolls, (std::vector<wxEventType>{row.scroll, wxEVT_SCROLL_CHANGED})) << row.name;
    }
    dialog.Hide();
}

TEST(CustomMassStorageLayout, DraggingTheSliderReachesTheScrollHandler) {
    ScrollWatcher dialog(nullptr, "test");
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.spaceAllocationSlider));
    const wxRect slider = dialog.spaceAllocationSlider->GetScreenRect();
    const int y = slider.GetTop() + slider.GetHeight() / 2;
    wxUIActionSimulator sim;
    // Starts just inside the left edge, where the thumb stands at value 0. The press has to take
    // hold of the thumb for the moves to count as a drag.
    sim.MouseMove(slider.GetLeft() + 8, y);
    RealInput::Settle();
    sim.MouseDown();
    RealInput::Settle();
    // Moves in quarters of the width, settling after each. With a left edge of 100 and a width of
    // 200, x takes 108, 158, 208 and 258 and stops before the right edge at 299, which is why a
    // last move goes there separately.
    for (int x = slider.GetLeft() + 8; x < slider.GetRight(); x += slider.GetWidth() / 4) {
        sim.MouseMove(x, y);
        RealInput::Settle();
    }
    sim.MouseMove(slider.GetRight(), y);
    // Released once the thumb is seen at the end, as a user does (a loaded
    // machine may not have drawn the last moves yet).
    RealInput::RunUntil([&] { return dialog.spaceAllocationSlider->GetValue() == 100; });
    RealInput::Settle();
    sim.MouseUp();
    // The release is handled later than MouseUp returns, so this waits until the closing change
    // event is the last one noted.
    EXPECT_TRUE(RealInput::RunUntil(
        [&] { return dialog.scrolls.size() >= 2 && dialog.scrolls.back() == wxEVT_SCROLL_CHANGED; }));
    EXPECT_EQ(dialog.spaceAllocationSlider->GetValue(), 100);
    // Tracking, release and change need three separate entries; fewer would make the positions
    // checked below overlap.
    ASSERT_GE(dialog.scrolls.size(), 3u);
    EXPECT_EQ(dialog.scrolls.front(), wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(dialog.scrolls[dialog.scrolls.size() - 2], wxEVT_SCROLL_THUMBRELEASE);
    dialog.Hide();
}

}  // namespace
