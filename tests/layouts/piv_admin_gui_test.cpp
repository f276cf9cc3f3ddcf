/*
 * Tests the PivAdmin dialog, whose two sets of radio buttons choose a management key option and an
 * unblock key option. Besides the usual table of events, it runs a recording subclass modally, so
 * that one run yields both the modal result and the handlers called on the way. The other tests
 * fix the initial choice and show that the two sets don't disturb each other.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/piv_admin.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecPivAdmin : PivAdmin, Recorder {
    using PivAdmin::PivAdmin;
    RECORD(OnManagementKeyOption, wxCommandEvent)
    RECORD(OnUnblockKeyOption, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(PivAdminLayout, EachEventReachesItsHandler) {
    RecPivAdmin dialog(nullptr, "test", wxDefaultSize);
    // The three key options share one handler and the two unblock options another, so a handler
    // has to look at the buttons to learn which was chosen.
    ExpectEachEventReachesItsHandler<RecPivAdmin>(
        dialog, {
                    ON(disablePivRadio, wxEVT_RADIOBUTTON, OnManagementKeyOption),
                    ON(defaultKeyRadio, wxEVT_RADIOBUTTON, OnManagementKeyOption),
                    ON(customKeyRadio, wxEVT_RADIOBUTTON, OnManagementKeyOption),
                    ON(disablePukRadio, wxEVT_RADIOBUTTON, OnUnblockKeyOption),
                    ON(specifyPukRadio, wxEVT_RADIOBUTTON, OnUnblockKeyOption),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

// Close, Escape and the close box end the dialog without any handler; Apply never does.
TEST(PivAdminLayout, CloseEndsTheDialogWithoutAHandler) {
    // Each row adds the expected handler calls to the expected result, so a Close that went
    // through a handler would fail even though the dialog ended correctly.
    const struct {
        const char* name;
        std::function<void(PivAdmin&)> act;
        int expected;
        std::vector<std::string> calls;
    } rows[] = {
        {"Close", [](PivAdmin& d) { Guikit::Click(d.closeButton); }, wxID_CANCEL, {}},
        {"Escape", [](PivAdmin& d) { Guikit::PressEscape(&d); }, wxID_CANCEL, {}},
        {"close box", [](PivAdmin& d) { Guikit::CloseBox(d); }, wxID_CANCEL, {}},
        {"Apply", [](PivAdmin& d) { Guikit::Click(d.applyButton); }, kStillOpen, {"OnApply"}},
    };
    for (const auto& row : rows) {
        // A new dialog for each row starts with an empty calls list, so nothing carries over from
        // the row before.
        RecPivAdmin dialog(nullptr, "test", wxDefaultSize);
        int result = Guikit::RunModal(dialog, [&] {
            row.act(dialog);
            // Ends the run if the action did not, or the modal loop would go on. After Apply the
            // dialog is still modal and returns kStillOpen; after Close it is no longer modal, and
            // its own wxID_CANCEL stands.
            if (dialog.IsModal()) dialog.EndModal(kStillOpen);
        });
        EXPECT_EQ(result, row.expected) << row.name;
        EXPECT_EQ(dialog.calls, row.calls) << row.name;
    }
}

TEST(PivAdminLayout, StartsWithTheDefaultKeyAndNoUnblockKey) {
    PivAdmin dialog(nullptr, "test", wxDefaultSize);
    EXPECT_TRUE(dialog.defaultKeyRadio->GetValue());
    EXPECT_FALSE(dialog.disablePivRadio->GetValue());
    EXPECT_FALSE(dialog.customKeyRadio->GetValue());
    EXPECT_TRUE(dialog.disablePukRadio->GetValue());
    EXPECT_FALSE(dialog.specifyPukRadio->GetValue());
    // Both fields belong to options that aren't chosen at the start, the custom key and the
    // specified PUK, so they are disabled along with their labels.
    ExpectDisabled({dialog.keyLabel, dialog.keyText, dialog.pukLabel, dialog.pukText});
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.applyButton);
    // In wxWidgets a maximum length of 0 means no limit, so the unblock key field isn't cut off
    // while the key field stops at 48.
    ExpectLengthLimits({{"key", dialog.keyText, 48}, {"unblock key", dialog.pukText, 0}});
}

// The two option groups are independent: choosing an unblock option keeps the key option.
TEST(PivAdminLayout, KeyAndUnblockOptionsAreSeparateGroups) {
    PivAdmin dialog(nullptr, "test", wxDefaultSize);
    // SetValue sends no event, so the result comes from the native grouping of the radio buttons
    // and not from a handler.
    dialog.specifyPukRadio->SetValue(true);
    EXPECT_TRUE(dialog.defaultKeyRadio->GetValue());
    dialog.customKeyRadio->SetValue(true);
    EXPECT_TRUE(dialog.specifyPukRadio->GetValue());
    // Choosing the custom key clears the default key, because these two do belong to one group.
    EXPECT_FALSE(dialog.defaultKeyRadio->GetValue());
}

}  // namespace
