/*
 * Builds a dialog with an editable list of groups beside a help text and two buttons, and a bottom
 * row to sync names, accept or cancel. The constructor lays out the controls and links eight
 * events to virtual handlers; the destructor walks the same list to unlink them. The group list
 * starts without columns or items, so a deriving class supplies them, for example on the init
 * event, which comes before the dialog shows.
 */
#include "dialogs/layouts/create_groups.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

CreateGroups::CreateGroups(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(505, 348));

    masterText = NewStaticText(this, "USB token not found.", wxSize(450, -1));
    top->Add(masterText, 0, wxTOP | wxLEFT | wxRIGHT, 10);

    topLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    top->Add(topLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    // Report view shows items once a column has been inserted, and none is inserted here.
    // wxLC_EDIT_LABELS allows renaming in place, without which the end-of-edit event would not
    // occur; wxLC_SINGLE_SEL keeps at most one group selected, so Edit Group has one target.
    groupList = new wxListCtrl(
        this, wxID_ANY, wxDefaultPosition, wxSize(304, 240),
        wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER | wxLC_ALIGN_LEFT);
    // Proportion 1 gives spare width to the list, while the help column keeps its natural width.
    listRow->Add(groupList, 1, wxEXPAND | wxRIGHT, 5);

    auto* helpColumn = new wxBoxSizer(wxVERTICAL);
    helpText = NewStaticText(this,
                             "This list shows the groups\nknown by this Master.\n\n"
                             "Every Master can create up to\n63 new groups. Plus, Masters\n"
                             "can receive additional groups\nfrom GrandMasters.\n\n"
                             "Group names can be changed\nby clicking twice on them in the\n"
                             "list. Existing groups cannot be\ndeleted.\n\n"
                             "The default \"Everyone\" group\ncan be accessed by any\nUSB token.");
    helpColumn->Add(helpText, 0, wxALL, 5);
    auto* groupButtons = new wxBoxSizer(wxHORIZONTAL);
    newGroupButton = new wxButton(this, wxID_ANY, "New Group");
    newGroupButton->SetToolTip("Add a new USB token group to this Master");
    groupButtons->Add(newGroupButton, 0, wxALL, 5);
    editGroupButton = new wxButton(this, wxID_ANY, "Edit Group");
    editGroupButton->SetToolTip("Change how users must be verified in order to use the selected group.");
    groupButtons->Add(editGroupButton, 0, wxALL, 5);
    helpColumn->Add(groupButtons, 0);
    listRow->Add(helpColumn, 0, wxEXPAND);
    top->Add(listRow, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    top->Add(buttonsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    syncNamesButton = new wxButton(this, wxID_ANY, "Sync Group Names");
    syncNamesButton->SetToolTip("Synchronize group names from \nanother Master to this Master");
    buttonRow->Add(syncNamesButton, 0);
    buttonRow->AddStretchSpacer(1);
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

CreateGroups::~CreateGroups() {
    LinkEvents(LayoutEvents(this, false));
}

// Serves for linking and unlinking alike, so an event added here is covered in both directions.
void CreateGroups::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(CreateGroups::OnInitDialog));
    // Also sent when the user cancels the edit; a handler can tell with IsEditCancelled, and
    // refuse a name with Veto.
    events.Link(groupList, wxEVT_LIST_END_LABEL_EDIT, wxListEventHandler(CreateGroups::OnEndLabelEdit));
    // Sent on a double click or Enter.
    events.Link(groupList, wxEVT_LIST_ITEM_ACTIVATED, wxListEventHandler(CreateGroups::OnItemActivated));
    events.Link(newGroupButton, wxEVT_BUTTON, wxCommandEventHandler(CreateGroups::OnNewGroup));
    events.Link(editGroupButton, wxEVT_BUTTON, wxCommandEventHandler(CreateGroups::OnEditGroup));
    events.Link(syncNamesButton, wxEVT_BUTTON, wxCommandEventHandler(CreateGroups::OnSyncGroupNames));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(CreateGroups::OnOK));
    // wxDialog turns Escape and the title bar's close button into a click on the wxID_CANCEL
    // button, so they come through this handler too.
    events.Link(cancelButton, wxEVT_BUTTON, wxCommandEventHandler(CreateGroups::OnCancel));
}
