/*
 * Checks the duplicate selector's event routing, its endings and a real click on its check list.
 * The routing test replaces the handlers with recording ones, while the click test counts the
 * click and then runs the layout's own handler, since that handler decides whether the list still
 * gets the click.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/duplicate_selector.h"
#include "tests/layouts/layout_checks.h"
#include "tests/layouts/real_input.h"

namespace {

struct RecDuplicateSelector : DuplicateSelector, Recorder {
    using DuplicateSelector::DuplicateSelector;
    RECORD(OnListClick, wxMouseEvent)
    RECORD(OnCancel, wxCommandEvent)
};

TEST(DuplicateSelectorLayout, EachEventReachesItsHandler) {
    RecDuplicateSelector dialog(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecDuplicateSelector>(
        dialog, {
                    ON(duplicateCheckList, wxEVT_LEFT_DOWN, OnListClick),
                    ON(cancelButton, wxEVT_BUTTON, OnCancel),
                });
}

TEST(DuplicateSelectorLayout, StockButtonsAreTheOnlyWayOut) {
    auto make = Make<DuplicateSelector>();
    ExpectEndings({
        {"OK", make, CLICK(DuplicateSelector, okButton), wxID_OK},
        {"Cancel", make, CLICK(DuplicateSelector, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
    });
    // The window has a caption but neither close box nor system menu, which is why the table above
    // has no close box row.
    DuplicateSelector dialog(nullptr, "test");
    EXPECT_TRUE(dialog.HasFlag(wxCAPTION));
    EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(dialog.HasFlag(wxSYSTEM_MENU));
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
}

// The base click handler lets the list go on: the click checks the item.
TEST(DuplicateSelectorLayout, ClickOnACheckBoxChecksTheDuplicate) {
    struct Clicks : DuplicateSelector {
        using DuplicateSelector::DuplicateSelector;
        int clicks = 0;
        void OnListClick(wxMouseEvent& event) override {
            // Counted before the base handler runs, so the test can tell one click from several; a
            // second one would uncheck the item again.
            ++clicks;
            DuplicateSelector::OnListClick(event);
        }
    } dialog(nullptr, "test");
    // Two entries, so that checking the first can be seen to leave the second alone.
    for (const char* id : {"81-00-00-10-01", "81-00-00-10-02"}) dialog.duplicateCheckList->Append(id);
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.duplicateCheckList));
    ASSERT_TRUE(RealInput::ClickCheckBox(dialog.duplicateCheckList, 0));
    EXPECT_TRUE(RealInput::RunUntil([&] { return dialog.duplicateCheckList->IsChecked(0); }));
    EXPECT_EQ(dialog.clicks, 1);
    EXPECT_FALSE(dialog.duplicateCheckList->IsChecked(1));
    dialog.Hide();
}

}  // namespace
