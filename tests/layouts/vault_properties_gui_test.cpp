/*
 * Checks the VaultProperties dialog: event routing, endings, the contents of its three notebook
 * pages, its starting state and typing in the group list. Most tests work on the dialog without
 * showing it themselves. The last one shows it and sends a real key through RealInput, because it
 * needs the list's own reaction and not just the handler call.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/vault_properties.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"
#include "tests/layouts/real_input.h"

namespace {

struct RecVaultProperties : VaultProperties, Recorder {
    using VaultProperties::VaultProperties;
    RECORD(OnTextChanged, wxCommandEvent)
    RECORD(OnGroupListChar, wxKeyEvent)
    RECORD(OnGroupActivated, wxListEvent)
    RECORD(OnTakeOwnership, wxCommandEvent)
    RECORD(OnHistoryColumnClick, wxListEvent)
    RECORD(OnHistoryActivated, wxListEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

TEST(VaultPropertiesLayout, EachEventReachesItsHandler) {
    RecVaultProperties dialog(nullptr, "test");
    // Apply starts disabled, as a test below checks, and a disabled button does not act on a
    // click, so it is enabled before its row is tried.
    dialog.applyButton->Enable();
    // Both text fields share OnTextChanged, so each gets a row of its own: losing the binding of
    // one would not show in the other.
    ExpectEachEventReachesItsHandler<RecVaultProperties>(
        dialog, {
                    ON(nameText, wxEVT_TEXT, OnTextChanged),
                    ON(descriptionText, wxEVT_TEXT, OnTextChanged),
                    ON(groupList, wxEVT_CHAR, OnGroupListChar),
                    ON(groupList, wxEVT_LIST_ITEM_ACTIVATED, OnGroupActivated),
                    ON(takeOwnershipCheck, wxEVT_CHECKBOX, OnTakeOwnership),
                    ON(historyList, wxEVT_LIST_COL_CLICK, OnHistoryColumnClick),
                    ON(historyList, wxEVT_LIST_ITEM_ACTIVATED, OnHistoryActivated),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(applyButton, wxEVT_BUTTON, OnApply),
                });
}

TEST(VaultPropertiesLayout, StockButtonsEndTheDialog) {
    auto make = Make<VaultProperties>();
    // OK is the one row that gives wxID_OK. Apply has to be enabled before the click; otherwise
    // the dialog would stay open merely because nothing was pressed.
    ExpectEndings({
        {"OK", make, CLICK(VaultProperties, okButton), wxID_OK},
        {"Cancel", make, CLICK(VaultProperties, cancelButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"Apply, once enabled", make, ENABLE_AND_CLICK(VaultProperties, applyButton), kStillOpen},
    });
}

TEST(VaultPropertiesLayout, PagesHoldTheirControlsAndGeneralComesFirst) {
    VaultProperties d(nullptr, "test");
    ExpectPages(
        d.notebook,
        {
            {"General",
             d.generalPage,
             {d.nameLabel, d.nameText, d.descriptionLabel, d.descriptionText, d.identifierLabel,
              d.identifierValue, d.capacityLabel, d.capacityBytesValue, d.capacitySizeValue, d.usedLabel,
              d.usedBytesValue, d.usedSizeValue, d.freeLabel, d.freeBytesValue, d.freeSizeValue,
              d.managementNote}},
            {"Group Sharing",
             d.groupSharingPage,
             {d.groupPrivilegesLabel, d.groupSpacerText, d.groupList, d.groupHelpText, d.takeOwnershipCheck}},
            {"Access History", d.historyPage, {d.historyList}},
        });
    EXPECT_EQ(d.notebook->GetSelection(), 0);
    // The buttons belong to the dialog and not to a page, so they stay in view whichever page is
    // selected.
    for (wxWindow* button : {d.okButton, d.cancelButton, d.applyButton}) EXPECT_EQ(button->GetParent(), &d);
}

TEST(VaultPropertiesLayout, StartsUnchangedWithLimitedFields) {
    VaultProperties d(nullptr, "test");
    EXPECT_FALSE(d.applyButton->IsEnabled());
    EXPECT_EQ(d.GetDefaultItem(), d.okButton);
    // Several groups may be selected at once, but only one history entry; code reading the group
    // selection has to loop over it.
    EXPECT_FALSE(d.groupList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_TRUE(d.historyList->HasFlag(wxLC_SINGLE_SEL));
    ExpectLengthLimits({{"name", d.nameText, 64}, {"description", d.descriptionText, 255}});
}

// The base handler lets a typed letter through to the list, which moves to the
// first group starting with it.
TEST(VaultPropertiesLayout, LetterTypedInTheGroupListReachesHandlerAndList) {
    // Notes each key code and then calls the base handler, so the test sees both that the event
    // arrived and what the list did with it. Without the base call the layout's own handling would
    // be left out.
    struct Keys : VaultProperties {
        using VaultProperties::VaultProperties;
        std::vector<int> chars;
        void OnGroupListChar(wxKeyEvent& event) override {
            chars.push_back(event.GetKeyCode());
            VaultProperties::OnGroupListChar(event);
        }
    } dialog(nullptr, "test");
    // The list is on the second page, and ShowAndPoint waits for its target to be visible on
    // screen; with page 0 in front that wait would fail.
    dialog.notebook->SetSelection(1);
    dialog.groupList->AppendColumn("Group");
    for (const char* group : {"Everyone", "Parents", "Teachers"})
        dialog.groupList->InsertItem(dialog.groupList->GetItemCount(), group);
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.groupList));
    wxUIActionSimulator sim;
    sim.Char('t');
    // Starting from -1 makes the search include row 0, and -1 comes back when no row has the
    // focus.
    auto focused = [&] { return dialog.groupList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); };
    // The list moves some time after the key is sent, hence the wait. The rows are Everyone 0,
    // Parents 1 and Teachers 2, so a small t must match the capital T and end on 2.
    EXPECT_TRUE(RealInput::RunUntil([&] { return focused() == 2; })) << focused();
    // Exactly one character event may arrive, with the code of the small letter as typed.
    EXPECT_EQ(dialog.chars, std::vector<int>{'t'});
    dialog.Hide();
}

}  // namespace
