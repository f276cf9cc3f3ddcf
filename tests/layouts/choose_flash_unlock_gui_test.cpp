/*
 * Checks that OK, Cancel, Escape and the close box end the dialog with the stock identifiers, and
 * that it opens with the second of its two partitions selected.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/choose_flash_unlock.h"
#include "tests/layouts/layout_checks.h"

namespace {

TEST(ChooseFlashUnlockLayout, StockButtonsEndTheDialog) {
    auto make = Make<ChooseFlashUnlock>();
    ExpectEndings({
        {"OK", make, CLICK(ChooseFlashUnlock, okButton), wxID_OK},
        {"Cancel", make, CLICK(ChooseFlashUnlock, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
    });
}

TEST(ChooseFlashUnlockLayout, OffersTheEncryptedStorageFirst) {
    ChooseFlashUnlock dialog(nullptr, "test");
    ASSERT_EQ(dialog.partitionChoice->GetCount(), 2u);
    // Selections count from 0, so 1 is the second entry.
    EXPECT_EQ(dialog.partitionChoice->GetSelection(), 1);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
}

}  // namespace
