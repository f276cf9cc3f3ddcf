/*
 * Builds a properties dialog from a three-page notebook and its OK, Cancel and Apply buttons, and
 * routes the events of its controls to virtual methods. Two pages are built here, each from a
 * panel, a column of sizers and a closing FinishPage; the history page comes from
 * BuildAccessHistoryPage. The order in the constructor matters: the notebook must exist before its
 * pages, and the controls named in LinkEvents must exist before it runs.
 */
#include "dialogs/layouts/vault_properties.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/properties_frame.h"

namespace {

// One row of a page grid: a right-aligned label, then its values.
void AddLabel(wxFlexGridSizer* grid, wxStaticText* label) {
    // A grid fills its cells in the order of the Add calls, so the label has to be added before
    // the values of its row. Its 5 pixel border matches theirs.
    grid->Add(label, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

}  // namespace

VaultProperties::VaultProperties(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    notebook = new wxNotebook(this, wxID_ANY);
    BuildGeneralPage();
    BuildGroupSharingPage();
    // No other statement here sets historyList, which LinkEvents uses later.
    historyPage = BuildAccessHistoryPage(notebook, historyList);
    // The order of these calls is the order of the tabs; true selects the General page at the
    // start.
    notebook->AddPage(generalPage, "General", true);
    notebook->AddPage(groupSharingPage, "Group Sharing", false);
    notebook->AddPage(historyPage, "Access History", false);
    // No other statement here sets the three button pointers, so this call has to come before
    // LinkEvents, which uses okButton and applyButton.
    LayOutPropertiesDialog(this, notebook, {okButton, cancelButton, applyButton});

    LinkEvents(LayoutEvents(this, true));
}

void VaultProperties::BuildGeneralPage() {
    generalPage = NewPage(notebook);
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* identificationBox = new wxStaticBoxSizer(wxVERTICAL, generalPage, "Identification");
    auto* identificationGrid = new wxFlexGridSizer(2, 0, 0);
    nameLabel = NewStaticText(generalPage, "Label:");
    AddLabel(identificationGrid, nameLabel);
    nameText = new wxTextCtrl(generalPage, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(230, -1));
    // Limits are in characters: 64 here, 255 for the description. DialogManners::PasteWithinLimit
    // reads them back from the GTK entry and, when it cuts a paste, names the limit in its
    // message.
    nameText->SetMaxLength(64);
    identificationGrid->Add(nameText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    descriptionLabel = NewStaticText(generalPage, "Description:");
    AddLabel(identificationGrid, descriptionLabel);
    descriptionText =
        new wxTextCtrl(generalPage, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(230, -1));
    descriptionText->SetMaxLength(255);
    identificationGrid->Add(descriptionText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    identifierLabel = NewStaticText(generalPage, "Identifier:");
    AddLabel(identificationGrid, identifierLabel);
    identifierValue = NewStaticText(generalPage, "UNKNOWN");
    identificationGrid->Add(identifierValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    identificationBox->Add(identificationGrid, 0, wxEXPAND);
    column->Add(identificationBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* storageBox = new wxStaticBoxSizer(wxVERTICAL, generalPage, "Storage Space");
    // Three columns: label, bytes and the size in a larger unit. The nine cells added below make
    // three rows.
    auto* storageGrid = new wxFlexGridSizer(3, 0, 0);
    capacityLabel = NewStaticText(generalPage, "Capacity:");
    AddLabel(storageGrid, capacityLabel);
    // A column is as wide as its widest cell, so this long starting text makes room for large byte
    // counts in all three rows at the first layout.
    capacityBytesValue = NewStaticText(generalPage, "100,000,000,000,000 bytes");
    SetMinWidthAtLeast(capacityBytesValue, 180);
    storageGrid->Add(capacityBytesValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    capacitySizeValue = NewStaticText(generalPage, "100,000 GB");
    storageGrid->Add(capacitySizeValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    usedLabel = NewStaticText(generalPage, "Used space:");
    AddLabel(storageGrid, usedLabel);
    usedBytesValue = NewStaticText(generalPage, "100,000 bytes");
    storageGrid->Add(usedBytesValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    usedSizeValue = NewStaticText(generalPage, "1 KB");
    storageGrid->Add(usedSizeValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    freeLabel = NewStaticText(generalPage, "Free space:");
    AddLabel(storageGrid, freeLabel);
    freeBytesValue = NewStaticText(generalPage, "100,000 bytes");
    storageGrid->Add(freeBytesValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    freeSizeValue = NewStaticText(generalPage, "1 KB");
    storageGrid->Add(freeSizeValue, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    storageBox->Add(storageGrid, 0, wxEXPAND);
    column->Add(storageBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    AddSpacingRow(column, 5, 1);
    managementNote =
        NewStaticText(generalPage, "Note: Properties can only be changed by tokens with management access.");
    column->Add(managementNote, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    pageSizer->Add(column, 1, wxEXPAND);
    FinishPage(generalPage, pageSizer);
}

void VaultProperties::BuildGroupSharingPage() {
    groupSharingPage = NewPage(notebook);
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    groupPrivilegesLabel = NewStaticText(groupSharingPage, "Group Access Privileges:");
    grid->Add(groupPrivilegesLabel, 0, wxBOTTOM, 5);
    // An empty text fills the second cell of the first row. Without it the list would land beside
    // the heading, and the help column below the heading.
    groupSpacerText = NewStaticText(groupSharingPage, wxEmptyString);
    grid->Add(groupSpacerText, 0);
    // Several rows can be selected at once: the help text tells the user to.
    groupList = new wxListCtrl(groupSharingPage, wxID_ANY, wxDefaultPosition, wxSize(230, 245),
                               wxLC_REPORT | wxBORDER_SIMPLE);
    grid->Add(groupList, 0, wxALIGN_CENTER_VERTICAL);
    auto* helpColumn = new wxBoxSizer(wxVERTICAL);
    groupHelpText = NewStaticText(groupSharingPage,
                                  "This list describes what\n"
                                  "group access is available\n"
                                  "for the vault.\n"
                                  "\n"
                                  "To change a group's access\n"
                                  "privilege, double-click on\n"
                                  "the group name in the list\n"
                                  "or select multiple groups\n"
                                  "and hit enter.\n"
                                  "\n"
                                  "The USB token that\n"
                                  "owns the vault will always\n"
                                  "have access regardless of\n"
                                  "group permissions.");
    helpColumn->Add(groupHelpText, 0, wxLEFT | wxBOTTOM, 10);
    // Starts unchecked. A change by the user sends the event linked to it; SetValue does not.
    takeOwnershipCheck = new wxCheckBox(groupSharingPage, wxID_ANY, " Take vault ownership");
    takeOwnershipCheck->SetToolTip("Change ownership of the vault to this USB token");
    helpColumn->Add(takeOwnershipCheck, 0, wxTOP | wxLEFT | wxBOTTOM, 10);
    grid->Add(helpColumn, 0);
    column->Add(grid, 0, wxALL, 10);

    pageSizer->Add(column, 1, wxEXPAND);
    FinishPage(groupSharingPage, pageSizer);
}

VaultProperties::~VaultProperties() {
    // This body runs before the wxDialog destructor deletes the child windows, so the controls
    // named in LinkEvents still exist.
    LinkEvents(LayoutEvents(this, false));
}

void VaultProperties::LinkEvents(LayoutEvents&& events) {
    // wxEVT_TEXT also follows SetValue, so filling a field that way after construction reaches
    // OnTextChanged as if the user had typed; ChangeValue sends no event.
    events.Link(nameText, wxEVT_TEXT, wxCommandEventHandler(VaultProperties::OnTextChanged));
    events.Link(descriptionText, wxEVT_TEXT, wxCommandEventHandler(VaultProperties::OnTextChanged));
    // Key presses arrive here before the list acts on them: an override has to skip the keys it
    // does not handle, or the arrow keys stop moving the selection.
    events.Link(groupList, wxEVT_CHAR, wxKeyEventHandler(VaultProperties::OnGroupListChar));
    // Sent on a double-click and on Enter. Enter therefore reaches OnGroupListChar first and, if
    // that skips it, can arrive here as well.
    events.Link(groupList, wxEVT_LIST_ITEM_ACTIVATED, wxListEventHandler(VaultProperties::OnGroupActivated));
    events.Link(takeOwnershipCheck, wxEVT_CHECKBOX, wxCommandEventHandler(VaultProperties::OnTakeOwnership));
    events.Link(historyList, wxEVT_LIST_COL_CLICK, wxListEventHandler(VaultProperties::OnHistoryColumnClick));
    events.Link(historyList, wxEVT_LIST_ITEM_ACTIVATED,
                wxListEventHandler(VaultProperties::OnHistoryActivated));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(VaultProperties::OnOK));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(VaultProperties::OnApply));
}
