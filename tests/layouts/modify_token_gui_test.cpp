/*
 * Tests the ModifyToken dialog through two subclasses that note handler names in calls. One serves
 * the table of events and handlers; the other passes its events on, so that a real click on a
 * group still ticks the box. The remaining tests run the dialog modally to see which actions end
 * it, and check the ranges and limits its fields start with.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/modify_token.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"
#include "tests/layouts/real_input.h"

namespace {

struct RecModifyToken : ModifyToken, Recorder {
    using ModifyToken::ModifyToken;
    // The event class is part of each handler's signature. It must match the base's parameter
    // type, or the function would not override the virtual one and the event would go unrecorded.
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnPersonalizationOption, wxCommandEvent)
    RECORD(OnSecurityLevel, wxCommandEvent)
    RECORD(OnMaxOfflineSpin, wxSpinEvent)
    RECORD(OnMaxOfflineText, wxCommandEvent)
    RECORD(OnDisableDateChanged, wxDateEvent)
    RECORD(OnGroupToggled, wxCommandEvent)
    RECORD(OnGroupListClick, wxMouseEvent)
    RECORD(OnSelectAll, wxCommandEvent)
    RECORD(OnReset, wxCommandEvent)
    RECORD(OnDifferentOperation, wxCommandEvent)
    RECORD(OnUnlockFlash, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(ModifyTokenLayout, EachEventReachesItsHandler) {
    RecModifyToken dialog(nullptr, "test", wxDefaultSize);
    // Two controls appear twice. The spin control reports a changed value and edited text as
    // different events, and the group list reports the raw mouse press as well as the toggle that
    // may follow it.
    ExpectEachEventReachesItsHandler<RecModifyToken>(
        dialog, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(personalizationRadio, wxEVT_RADIOBOX, OnPersonalizationOption),
                    ON(securityLevelChoice, wxEVT_CHOICE, OnSecurityLevel),
                    ON(maxOfflineUsesSpin, wxEVT_SPINCTRL, OnMaxOfflineSpin),
                    ON(maxOfflineUsesSpin, wxEVT_TEXT, OnMaxOfflineText),
                    ON(disableOfflinePicker, wxEVT_DATE_CHANGED, OnDisableDateChanged),
                    ON(groupsCheckList, wxEVT_CHECKLISTBOX, OnGroupToggled),
                    ON(groupsCheckList, wxEVT_LEFT_DOWN, OnGroupListClick),
                    ON(selectAllButton, wxEVT_BUTTON, OnSelectAll),
                    ON(resetButton, wxEVT_BUTTON, OnReset),
                    ON(differentOperationButton, wxEVT_BUTTON, OnDifferentOperation),
                    ON(unlockFlashButton, wxEVT_BUTTON, OnUnlockFlash),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

TEST(ModifyTokenLayout, OnlyCloseEndsTheDialog) {
    auto make = Make<ModifyToken>(wxDefaultSize);
    // Apply is the default button, yet it leaves the dialog open, so several changes can be
    // applied in one session until Close returns wxID_CANCEL.
    ExpectEndings({
        {"Close", make, CLICK(ModifyToken, closeButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"Apply", make, CLICK(ModifyToken, applyButton), kStillOpen},
        {"Unlock Flash", make, CLICK(ModifyToken, unlockFlashButton), kStillOpen},
        {"Different Operation", make, CLICK(ModifyToken, differentOperationButton), kStillOpen},
        {"Select All", make, CLICK(ModifyToken, selectAllButton), kStillOpen},
        {"Reset", make, CLICK(ModifyToken, resetButton), kStillOpen},
    });
}

TEST(ModifyTokenLayout, StartsKeepingThePersonalizationWithEditableFields) {
    ModifyToken dialog(nullptr, "test", wxDefaultSize);
    EXPECT_EQ(dialog.personalizationRadio->GetSelection(), 0);
    EXPECT_EQ(dialog.personalizationRadio->GetCount(), 3u);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.applyButton);
    // The range 1 to 5 leaves out 0, so the spin control can't express "no offline uses".
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetMin(), 1);
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetMax(), 5);
    // Both PIN fields share the limit of 8, so a PIN that fits the first can be repeated in full
    // in the second.
    ExpectLengthLimits({{"description", dialog.descriptionText, 64},
                        {"new PIN", dialog.newPinText, 8},
                        {"verify PIN", dialog.verifyPinText, 8}});
}

// Records the list's click and toggle and lets both go on, as the
// implementation's handlers do.
struct GroupClicks : ModifyToken {
    using ModifyToken::ModifyToken;
    // Filled in the order the handlers run, which the test below compares.
    std::vector<std::string> calls;
    void OnGroupListClick(wxMouseEvent& event) override {
        calls.push_back("OnGroupListClick");
        // Skip lets wxWidgets carry on with the native handling of the press. Without it the list
        // would never see the click, the box would stay clear and no toggle event would follow.
        event.Skip();
    }
    void OnGroupToggled(wxCommandEvent& event) override {
        calls.push_back("OnGroupToggled");
        event.Skip();
    }
};

TEST(ModifyTokenLayout, ClickOnAGroupCheckBoxReachesClickAndToggleHandlers) {
    GroupClicks dialog(nullptr, "test", wxDefaultSize);
    dialog.groupsCheckList->Append({"Everyone", "Teachers", "Parents"});
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.groupsCheckList));
    // Index 1 is "Teachers", the middle of the three entries, so a click that lands one row off
    // would tick a neighbour instead.
    ASSERT_TRUE(RealInput::ClickCheckBox(dialog.groupsCheckList, 1));
    EXPECT_TRUE(RealInput::RunUntil([&] { return dialog.groupsCheckList->IsChecked(1); }));
    // The press has to come first, as it causes the toggle. The exact comparison also fails if
    // either handler runs twice.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"OnGroupListClick", "OnGroupToggled"}));
    EXPECT_FALSE(dialog.groupsCheckList->IsChecked(0));
    dialog.Hide();
}

}  // namespace
