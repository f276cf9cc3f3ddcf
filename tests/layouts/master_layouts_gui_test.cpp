/*
 * Tests five related dialogs together: the wiring of their events, the result each gives when a
 * user acts on it, and their state when just built. The Rec classes replace handlers with ones
 * that only note their names, so they serve the wiring test and the check of initialisation. The
 * ending and initial state tests use the plain classes, because a recording handler would keep the
 * base handler from running. Dialogs are built afresh inside each test, or for each row of the
 * ending table.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/clear_token.h"
#include "dialogs/layouts/create_groups.h"
#include "dialogs/layouts/edit_group.h"
#include "dialogs/layouts/master_menu.h"
#include "dialogs/layouts/sync_master_groups.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecMasterMenu : MasterMenu, Recorder {
    using MasterMenu::MasterMenu;
    RECORD(OnRegister, wxCommandEvent)
    RECORD(OnDuplicate, wxCommandEvent)
    RECORD(OnModify, wxCommandEvent)
    RECORD(OnClear, wxCommandEvent)
    RECORD(OnCreateGroups, wxCommandEvent)
    RECORD(OnManageSmartCards, wxCommandEvent)
};

// OnOK and OnCancel are overridden too, so clicking either button on this class is only recorded
// and does not end the dialog.
struct RecCreateGroups : CreateGroups, Recorder {
    using CreateGroups::CreateGroups;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnEndLabelEdit, wxListEvent)
    RECORD(OnItemActivated, wxListEvent)
    RECORD(OnNewGroup, wxCommandEvent)
    RECORD(OnEditGroup, wxCommandEvent)
    RECORD(OnSyncGroupNames, wxCommandEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnCancel, wxCommandEvent)
};

struct RecEditGroup : EditGroup, Recorder {
    using EditGroup::EditGroup;
    RECORD(OnOK, wxCommandEvent)
};

struct RecSyncMasterGroups : SyncMasterGroups, Recorder {
    using SyncMasterGroups::SyncMasterGroups;
    RECORD(OnSynchronize, wxCommandEvent)
};

struct RecClearToken : ClearToken, Recorder {
    using ClearToken::ClearToken;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnDifferentOperation, wxCommandEvent)
    RECORD(OnApply, wxCommandEvent)
};

// The dialogs are checked one after another, each with its own `calls` list, so a handler that
// runs in one cannot satisfy a row of another.
TEST(MasterLayouts, EachEventReachesItsHandler) {
    RecMasterMenu menu(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecMasterMenu>(
        menu, {
                  ON(registerButton, wxEVT_BUTTON, OnRegister),
                  ON(duplicateButton, wxEVT_BUTTON, OnDuplicate),
                  ON(modifyButton, wxEVT_BUTTON, OnModify),
                  ON(clearButton, wxEVT_BUTTON, OnClear),
                  ON(createGroupsButton, wxEVT_BUTTON, OnCreateGroups),
                  ON(smartCardsButton, wxEVT_BUTTON, OnManageSmartCards),
              });
    RecCreateGroups groups(nullptr, "test");
    // ON_DIALOG fires the event on the dialog itself, since wxEVT_INIT_DIALOG belongs to the
    // window being initialised and not to a control. The three groupList and dialog rows carry
    // different event types, and each must reach its own handler alone.
    ExpectEachEventReachesItsHandler<RecCreateGroups>(
        groups, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(groupList, wxEVT_LIST_END_LABEL_EDIT, OnEndLabelEdit),
                    ON(groupList, wxEVT_LIST_ITEM_ACTIVATED, OnItemActivated),
                    ON(newGroupButton, wxEVT_BUTTON, OnNewGroup),
                    ON(editGroupButton, wxEVT_BUTTON, OnEditGroup),
                    ON(syncNamesButton, wxEVT_BUTTON, OnSyncGroupNames),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(cancelButton, wxEVT_BUTTON, OnCancel),
                });
    RecEditGroup group(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecEditGroup>(group, {
                                                              ON(okButton, wxEVT_BUTTON, OnOK),
                                                          });
    RecSyncMasterGroups sync(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecSyncMasterGroups>(
        sync, {
                  ON(synchronizeButton, wxEVT_BUTTON, OnSynchronize),
              });
    RecClearToken clear(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecClearToken>(
        clear, {
                   ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                   ON(differentOperationButton, wxEVT_BUTTON, OnDifferentOperation),
                   ON(applyButton, wxEVT_BUTTON, OnApply),
               });
}

// Showing a dialog initialises it: the flows fill their fields from there.
TEST(MasterLayouts, ShowModalSendsInitDialogOnce) {
    RecCreateGroups groups(nullptr, "test");
    // Ends the loop by calling EndModal directly. A click on OK would only be recorded by
    // RecCreateGroups, adding "OnOK" to `calls` and leaving the dialog open.
    Guikit::RunModal(groups, [&] { groups.EndModal(wxID_OK); });
    // Comparing the whole list proves both halves of the claim: an empty list means no
    // initialisation, and two entries mean it happened twice.
    EXPECT_EQ(groups.calls, std::vector<std::string>{"OnInitDialog"});
}

// Pins down what the base handlers do alone. If a dialog is still modal after the action,
// ExpectEndings closes it with kStillOpen (-77), so a menu button row expects -77, while
// closeButton must itself end the dialog with wxID_CANCEL. Each row has its own factory call, so
// an action in one row cannot affect the next.
TEST(MasterLayouts, BaseHandlersEndTheDialogs) {
    ExpectEndings({
        {"menu Close", Make<MasterMenu>(), CLICK(MasterMenu, closeButton), wxID_CANCEL},
        {"menu Escape", Make<MasterMenu>(), PressEscape, wxID_CANCEL},
        {"menu close box", Make<MasterMenu>(), CloseBox, wxID_CANCEL},
        {"menu register", Make<MasterMenu>(), CLICK(MasterMenu, registerButton), kStillOpen},
        {"menu duplicate", Make<MasterMenu>(), CLICK(MasterMenu, duplicateButton), kStillOpen},
        {"menu modify", Make<MasterMenu>(), CLICK(MasterMenu, modifyButton), kStillOpen},
        {"menu clear", Make<MasterMenu>(), CLICK(MasterMenu, clearButton), kStillOpen},
        {"menu groups", Make<MasterMenu>(), CLICK(MasterMenu, createGroupsButton), kStillOpen},
        {"menu smart cards", Make<MasterMenu>(), CLICK(MasterMenu, smartCardsButton), kStillOpen},
        {"groups OK", Make<CreateGroups>(), CLICK(CreateGroups, okButton), wxID_OK},
        {"groups Cancel", Make<CreateGroups>(), CLICK(CreateGroups, cancelButton), wxID_CANCEL},
        {"groups Escape", Make<CreateGroups>(), PressEscape, wxID_CANCEL},
        {"groups close box", Make<CreateGroups>(), CloseBox, wxID_CANCEL},
        {"groups New Group", Make<CreateGroups>(), CLICK(CreateGroups, newGroupButton), kStillOpen},
        // Its OK carries no stock identifier: only the implementation ends the dialog with 5100.
        {"group OK", Make<EditGroup>(), CLICK(EditGroup, okButton), kStillOpen},
        {"group Cancel", Make<EditGroup>(), CLICK(EditGroup, cancelButton), wxID_CANCEL},
        {"group close box", Make<EditGroup>(), CloseBox, wxID_CANCEL},
        {"sync Synchronize", Make<SyncMasterGroups>(), CLICK(SyncMasterGroups, synchronizeButton),
         kStillOpen},
        {"sync Cancel", Make<SyncMasterGroups>(), CLICK(SyncMasterGroups, cancelButton), wxID_CANCEL},
        {"sync close box", Make<SyncMasterGroups>(), CloseBox, wxID_CANCEL},
        {"clear Close", Make<ClearToken>(), CLICK(ClearToken, closeButton), wxID_CANCEL},
        {"clear Escape", Make<ClearToken>(), PressEscape, wxID_CANCEL},
        {"clear close box", Make<ClearToken>(), CloseBox, wxID_CANCEL},
        {"clear Different Operation", Make<ClearToken>(), CLICK(ClearToken, differentOperationButton),
         kStillOpen},
    });
}

TEST(MasterLayouts, InitialStates) {
    MasterMenu menu(nullptr, "test");
    CreateGroups groups(nullptr, "test");
    EditGroup group(nullptr, "test");
    SyncMasterGroups sync(nullptr, "test");
    ClearToken clear(nullptr, "test");

    // Apply starts disabled, so code that uses this dialog must enable it before a user can press
    // it.
    EXPECT_FALSE(clear.applyButton->IsEnabled());

    // Pairs a dialog with the button that Enter should press. The pointers refer to the local
    // dialogs above, which outlive the loop.
    struct Default {
        wxDialog* dialog;
        wxWindow* button;
    };
    // ClearToken names Apply as its default even though that button starts disabled. The button's
    // label is printed on failure to tell the rows apart.
    for (const Default& row : std::vector<Default>{{&menu, menu.registerButton},
                                                   {&groups, groups.okButton},
                                                   {&group, group.okButton},
                                                   {&sync, sync.synchronizeButton},
                                                   {&clear, clear.applyButton}})
        EXPECT_EQ(row.dialog->GetDefaultItem(), row.button) << row.button->GetLabel();

    // The first of exactly two choices is selected from the start, so reading the selection
    // without any user input gives index 0, not wxNOT_FOUND.
    EXPECT_EQ(group.verificationChoice->GetSelection(), 0);
    EXPECT_EQ(group.verificationChoice->GetCount(), 2u);
    EXPECT_TRUE(groups.groupList->InReportView());
    // wxLC_EDIT_LABELS allows names to be edited in place, and that editing is the source of the
    // event OnEndLabelEdit handles.
    EXPECT_TRUE(groups.groupList->HasFlag(wxLC_EDIT_LABELS));
    EXPECT_TRUE(groups.groupList->HasFlag(wxLC_SINGLE_SEL));
    // The layout adds no columns, so code that fills this report list has to insert them itself.
    EXPECT_EQ(groups.groupList->GetColumnCount(), 0);
    // The helper clears the field and types max + 3 characters: 67 go in here and 64 must remain,
    // which shows that the excess is refused.
    ExpectMaxLengths({{"group groupNameEdit", group.groupNameEdit, 64}});
}

}  // namespace
