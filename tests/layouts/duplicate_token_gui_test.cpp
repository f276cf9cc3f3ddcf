/*
 * Checks the token duplication layout before any token is known: which handler each control's
 * event reaches, which buttons end the dialog, and the state the fields start in. The routing test
 * works on a recording subclass, the others on the plain layout. The length checks come from the
 * shared field helpers, which type into the fields as a user would.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/duplicate_token.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecDuplicateToken : DuplicateToken, Recorder {
    using DuplicateToken::DuplicateToken;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnSourceSelected, wxCommandEvent)
    RECORD(OnTargetSelected, wxCommandEvent)
    RECORD(OnPersonalizationOption, wxCommandEvent)
    RECORD(OnSecurityLevel, wxCommandEvent)
    RECORD(OnMaxOfflineSpin, wxSpinEvent)
    RECORD(OnMaxOfflineText, wxCommandEvent)
    RECORD(OnDisableDateChanged, wxDateEvent)
    RECORD(OnDifferentOperation, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(DuplicateTokenLayout, EachEventReachesItsHandler) {
    // This layout's constructor takes a size after the title, so the default size is passed here
    // and through Make below.
    RecDuplicateToken dialog(nullptr, "test", wxDefaultSize);
    // The spin control has two rows because it sends two kinds of event, one for a new value and
    // one for edited text, and each has its own handler.
    ExpectEachEventReachesItsHandler<RecDuplicateToken>(
        dialog, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(sourceChoice, wxEVT_CHOICE, OnSourceSelected),
                    ON(targetChoice, wxEVT_CHOICE, OnTargetSelected),
                    ON(personalizationRadio, wxEVT_RADIOBOX, OnPersonalizationOption),
                    ON(securityLevelChoice, wxEVT_CHOICE, OnSecurityLevel),
                    ON(maxOfflineUsesSpin, wxEVT_SPINCTRL, OnMaxOfflineSpin),
                    ON(maxOfflineUsesSpin, wxEVT_TEXT, OnMaxOfflineText),
                    ON(disableOfflinePicker, wxEVT_DATE_CHANGED, OnDisableDateChanged),
                    ON(differentOperationButton, wxEVT_BUTTON, OnDifferentOperation),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

TEST(DuplicateTokenLayout, OnlyCloseEndsTheDialog) {
    auto make = Make<DuplicateToken>(wxDefaultSize);
    // Close carries the cancel result, so it ends the dialog just as Escape and the close box do.
    // Apply and Different Operation must leave it open.
    ExpectEndings({
        {"Close", make, CLICK(DuplicateToken, closeButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"Apply", make, CLICK(DuplicateToken, applyButton), kStillOpen},
        {"Different Operation", make, CLICK(DuplicateToken, differentOperationButton), kStillOpen},
    });
}

TEST(DuplicateTokenLayout, StartsAskingForTokensWithPersonalizationDisabled) {
    DuplicateToken dialog(nullptr, "test", wxDefaultSize);
    for (wxChoice* choice : {dialog.sourceChoice, dialog.targetChoice}) {
        // Stops the test unless the prompt is the single entry, so that entry 0 exists when it is
        // read below.
        ASSERT_EQ(choice->GetCount(), 1u);
        EXPECT_EQ(choice->GetSelection(), 0);
        EXPECT_EQ(choice->GetString(0), "Please connect a token");
    }
    EXPECT_EQ(dialog.personalizationRadio->GetSelection(), 0);
    // The blanks widen the first column; they are part of the text.
    EXPECT_EQ(dialog.personalizationRadio->GetString(0), "Personalize new duplicate later    ");
    // These start disabled. The length check further down still works on them, as it enables each
    // field, types, and puts the earlier state back.
    ExpectDisabled({dialog.descriptionLabel, dialog.descriptionText, dialog.newPinLabel, dialog.newPinText,
                    dialog.verifyPinLabel, dialog.verifyPinText, dialog.lockNotice});
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.applyButton);
    EXPECT_EQ(dialog.maxOfflineUsesSpin->GetValue(), 5);
    // Each field gets five characters more than its limit: 69 are typed into the description and
    // 64 stay, 13 into each PIN field and 8 stay.
    ExpectLengthLimits({{"description", dialog.descriptionText, 64},
                        {"new PIN", dialog.newPinText, 8},
                        {"verify PIN", dialog.verifyPinText, 8}});
}

}  // namespace
