/*
 * Checks a small PIN dialog: its OK event reaches the handler, four user actions end it with the
 * right codes, and its fields start with the expected flags and length limits.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/lock_personalize.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecLockPersonalize : LockPersonalize, Recorder {
    using LockPersonalize::LockPersonalize;
    // Records the call instead of running the base handler, which is why the ending test below
    // uses the plain class.
    RECORD(OnOK, wxCommandEvent)
};

TEST(LockPersonalizeLayout, OkReachesItsHandler) {
    RecLockPersonalize dialog(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecLockPersonalize>(dialog, {ON(okButton, wxEVT_BUTTON, OnOK)});
}

TEST(LockPersonalizeLayout, StockButtonsEndTheDialog) {
    auto make = Make<LockPersonalize>();
    ExpectEndings({
        {"OK", make, CLICK(LockPersonalize, okButton), wxID_OK},
        {"Cancel", make, CLICK(LockPersonalize, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
    });
}

TEST(LockPersonalizeLayout, FieldsTakeADescriptionAndAnEightCharacterPin) {
    LockPersonalize dialog(nullptr, "test");
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
    // wxTE_PASSWORD hides what is typed, and both PIN fields need it or one would show the PIN.
    EXPECT_TRUE(dialog.newPinText->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog.verifyPinText->HasFlag(wxTE_PASSWORD));
    ExpectLengthLimits({{"description", dialog.descriptionText, 64},
                        {"new PIN", dialog.newPinText, 8},
                        {"verify PIN", dialog.verifyPinText, 8}});
}

}  // namespace
