/*
 * Checks one dialog layout from four sides: that control events arrive at their handlers, which
 * user actions close it, which controls sit on which page, and what state it starts in. The wiring
 * test uses a subclass whose handlers only note their own names, while the other tests use the
 * plain layout so that its base behaviour shows. Rows of expectations go to shared helpers, and
 * each test builds its own dialogs, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/item_properties.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecItemProperties : ItemProperties, Recorder {
    using ItemProperties::ItemProperties;
    // Overrides the handler to append "OnFieldChanged" to `calls` without calling the base handler
    // or Skip. The `override` in the macro stops the build if the name or event type no longer
    // matches a virtual handler.
    RECORD(OnFieldChanged, wxCommandEvent)
    RECORD(OnReset, wxCommandEvent)
    RECORD(OnChange, wxCommandEvent)
    RECORD(OnGroupToggled, wxCommandEvent)
    RECORD(OnGroupListClick, wxMouseEvent)
    RECORD(OnDuplicatesChar, wxKeyEvent)
    RECORD(OnDuplicateActivated, wxListEvent)
    RECORD(OnHistoryColumnClick, wxListEvent)
    RECORD(OnHistoryActivated, wxListEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(ItemPropertiesLayout, EachEventReachesItsHandler) {
    RecItemProperties dialog(nullptr, "test");
    dialog.applyButton->Enable();
    // `calls` is emptied before each row and compared whole afterwards, so a row fails if its
    // handler runs twice or another one runs as well. That keeps the two events of groupsCheckList
    // apart.
    ExpectEachEventReachesItsHandler<RecItemProperties>(
        dialog, {
                    ON(descriptionText, wxEVT_TEXT, OnFieldChanged),
                    ON(emailText, wxEVT_TEXT, OnFieldChanged),
                    ON(telephoneText, wxEVT_TEXT, OnFieldChanged),
                    ON(blockCheck, wxEVT_CHECKBOX, OnFieldChanged),
                    ON(resetButton, wxEVT_BUTTON, OnReset),
                    ON(changeButton, wxEVT_BUTTON, OnChange),
                    ON(groupsCheckList, wxEVT_CHECKLISTBOX, OnGroupToggled),
                    ON(groupsCheckList, wxEVT_LEFT_DOWN, OnGroupListClick),
                    ON(duplicatesList, wxEVT_CHAR, OnDuplicatesChar),
                    ON(duplicatesList, wxEVT_LIST_ITEM_ACTIVATED, OnDuplicateActivated),
                    ON(historyList, wxEVT_LIST_COL_CLICK, OnHistoryColumnClick),
                    ON(historyList, wxEVT_LIST_ITEM_ACTIVATED, OnHistoryActivated),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

TEST(ItemPropertiesLayout, StockButtonsEndTheDialog) {
    auto make = Make<ItemProperties>();
    // Apply is enabled before its click because a click on a disabled button does nothing, which
    // would also give kStillOpen and prove nothing.
    ExpectEndings({
        {"OK", make, CLICK(ItemProperties, okButton), wxID_OK},
        {"Cancel", make, CLICK(ItemProperties, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"Reset", make, CLICK(ItemProperties, resetButton), kStillOpen},
        {"Change", make, CLICK(ItemProperties, changeButton), kStillOpen},
        {"Apply, once enabled", make, ENABLE_AND_CLICK(ItemProperties, applyButton), kStillOpen},
    });
}

TEST(ItemPropertiesLayout, PagesHoldTheirControlsAndAccessHistoryIsShown) {
    ItemProperties d(nullptr, "test");
    ExpectPages(d.notebook,
                {
                    {"General",
                     d.generalPage,
                     {d.descriptionLabel, d.descriptionText, d.emailLabel, d.emailText, d.telephoneLabel,
                      d.telephoneText, d.duplicateIdLabel, d.duplicateIdValue, d.blockNotice, d.blockCheck}},
                    {"Management",
                     d.managementPage,
                     {d.resetButton, d.resetNotice, d.changeButton, d.changeNotice, d.separatorLine,
                      d.groupsCheckList, d.groupsNotice}},
                    {"Duplicates",
                     d.duplicatesPage,
                     {d.duplicatesLabel, d.duplicatesSpacerText, d.duplicatesList, d.duplicatesNotice}},
                    {"Access History", d.historyPage, {d.historyList}},
                });
    // Page indices start at 0, so 3 is the fourth page, Access History.
    EXPECT_EQ(d.notebook->GetSelection(), 3);
    // As children of the dialog itself, not of a page, the buttons stay in view whichever page is
    // selected.
    for (wxWindow* button : {d.okButton, d.cancelButton, d.applyButton}) EXPECT_EQ(button->GetParent(), &d);
}

TEST(ItemPropertiesLayout, StartsUnchangedWithLimitedFields) {
    ItemProperties d(nullptr, "test");
    EXPECT_FALSE(d.applyButton->IsEnabled());
    EXPECT_EQ(d.GetDefaultItem(), d.okButton);
    EXPECT_EQ(d.duplicateIdValue->GetLabel(), "UNKNOWN");
    // Without wxLC_SINGLE_SEL a list control lets several rows be selected at once; the history
    // list allows one.
    EXPECT_FALSE(d.duplicatesList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_TRUE(d.historyList->HasFlag(wxLC_SINGLE_SEL));
    ExpectLengthLimits({{"description", d.descriptionText, 128},
                        {"e-mail", d.emailText, 128},
                        {"telephone", d.telephoneText, 128}});
}

}  // namespace
