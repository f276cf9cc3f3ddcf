/*
 * Checks the RegisterToken dialog as the layout builds it: which control event arrives at which
 * handler, which user actions end the dialog, what state it starts in and how long its text fields
 * may get. The event test uses a subclass that also derives from Recorder, the others the plain
 * layout. Each test builds its own dialogs without a parent, so no state passes from one test to
 * the next.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/register_token.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

// Each handler is named here with its event class and again in the table of the test below, so a
// handler added to the layout needs an entry in both to be covered.
struct RecRegisterToken : RegisterToken, Recorder {
    using RegisterToken::RegisterToken;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnPersonalizationOption, wxCommandEvent)
    RECORD(OnSecurityLevel, wxCommandEvent)
    RECORD(OnMaxOfflineSpin, wxSpinEvent)
    RECORD(OnMaxOfflineText, wxCommandEvent)
    RECORD(OnDisableDateChanged, wxDateEvent)
    RECORD(OnGroupListClick, wxMouseEvent)
    RECORD(OnSelectAll, wxCommandEvent)
    RECORD(OnReset, wxCommandEvent)
    RECORD(OnDifferentOperation, wxCommandEvent)
    RECORD(OnMassStorage, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(RegisterTokenLayout, EachEventReachesItsHandler) {
    RecRegisterToken dialog(nullptr, "test", wxDefaultSize);
    // maxOfflineUsesSpin has two rows because a spin control reports a new value and edited text
    // as separate events, and the layout gives each its own handler. The group list is bound to
    // the raw mouse press, not to a check event.
    ExpectEachEventReachesItsHandler<RecRegisterToken>(
        dialog, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(personalizationRadio, wxEVT_RADIOBOX, OnPersonalizationOption),
                    ON(securityLevelChoice, wxEVT_CHOICE, OnSecurityLevel),
                    ON(maxOfflineUsesSpin, wxEVT_SPINCTRL, OnMaxOfflineSpin),
                    ON(maxOfflineUsesSpin, wxEVT_TEXT, OnMaxOfflineText),
                    ON(disableOfflinePicker, wxEVT_DATE_CHANGED, OnDisableDateChanged),
                    ON(groupsCheckList, wxEVT_LEFT_DOWN, OnGroupListClick),
                    ON(selectAllButton, wxEVT_BUTTON, OnSelectAll),
                    ON(resetButton, wxEVT_BUTTON, OnReset),
                    ON(differentOperationButton, wxEVT_BUTTON, OnDifferentOperation),
                    ON(massStorageButton, wxEVT_BUTTON, OnMassStorage),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

TEST(RegisterTokenLayout, OnlyCloseEndsTheDialog) {
    auto make = Make<RegisterToken>(wxDefaultSize);
    // All three ways out must give wxID_CANCEL. The other five buttons, Apply among them, must
    // leave the dialog open, so none of these rows expects wxID_OK.
    ExpectEndings({
        {"Close", make, CLICK(RegisterToken, closeButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"Apply", make, CLICK(RegisterToken, applyButton), kStillOpen},
        {"Mass Storage", make, CLICK(RegisterToken, massStorageButton), kStillOpen},
        {"Different Operation", make, CLICK(RegisterToken, differentOperationButton), kStillOpen},
        {"Select All", make, CLICK(RegisterToken, selectAllButton), kStillOpen},
        {"Reset", make, CLICK(RegisterToken, resetButton), kStillOpen},
    });
}

TEST(RegisterTokenLayout, PersonalizationRowsStartDisabledWhateverTheRadioShows) {
    RegisterToken dialog(nullptr, "test", wxDefaultSize);
    EXPECT_EQ(dialog.personalizationRadio->GetSelection(), 0);
    // The radio box already shows its first option here, yet the rows are disabled: their state
    // does not follow from the selection, so code using the layout has to set it.
    ExpectDisabled({dialog.descriptionLabel, dialog.descriptionText, dialog.newPinLabel, dialog.newPinText,
                    dialog.verifyPinLabel, dialog.verifyPinText, dialog.lockNotice});
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.applyButton);
    // wxDialog turns Escape and the close box into the button with this id, which is why those
    // rows above end like Close.
    EXPECT_EQ(dialog.closeButton->GetId(), wxID_CANCEL);
    // The value starts at the top of its range of 1 to 5, so 0 cannot be picked.
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetValue(), 5);
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetMin(), 1);
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetMax(), 5);
}

TEST(RegisterTokenLayout, EditsStopAtTheirLimits) {
    RegisterToken dialog(nullptr, "test", wxDefaultSize);
    // Both PIN fields need the same limit, or a PIN accepted by the first could not be repeated in
    // the second.
    ExpectLengthLimits({{"description", dialog.descriptionText, 64},
                        {"new PIN", dialog.newPinText, 8},
                        {"verify PIN", dialog.verifyPinText, 8}});
}

}  // namespace
