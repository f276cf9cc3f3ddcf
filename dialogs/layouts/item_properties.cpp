/*
 * Builds a properties dialog with four notebook pages for identification and blocking, management,
 * duplicates and access history. The constructor creates the notebook first, has one builder fill
 * each page, adds the pages as tabs, lays out the buttons and finally links the events. Three
 * builders are methods here that store their controls in members, while the history page comes
 * from a shared helper. Edits, clicks and key presses end in handlers of this class, and the
 * destructor unlinks them through the same list.
 */
#include "dialogs/layouts/item_properties.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/properties_frame.h"

namespace {

// A row of the identification grid: a right-aligned label and its field.
void AddRow(wxFlexGridSizer* grid, wxStaticText* label, wxWindow* field) {
    // Children fill the two-column grid from left to right, so the label has to go in before its
    // field.
    grid->Add(label, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // There is no right border, so a 246 pixel field takes up 246 + 5 = 251 pixels of its column.
    grid->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);
}

wxTextCtrl* InfoField(wxWindow* parent) {
    // The parent window owns the field; the caller only keeps the pointer. The common width lines
    // the three entry fields up with each other.
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(246, -1));
    field->SetMaxLength(128);
    return field;
}

}  // namespace

ItemProperties::ItemProperties(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    // Has to exist before the page builders run, since each of them creates its page from it.
    notebook = new wxNotebook(this, wxID_ANY);
    BuildGeneralPage();
    BuildManagementPage();
    BuildDuplicatesPage();
    // Nothing else here sets historyList, and LinkEvents needs it, so this call cannot move below
    // the linking.
    historyPage = BuildAccessHistoryPage(notebook, historyList);
    notebook->AddPage(generalPage, "General", false);
    notebook->AddPage(managementPage, "Management", false);
    notebook->AddPage(duplicatesPage, "Duplicates", false);
    // The order of these calls gives the tab indexes 0 to 3. Passing true makes this last page,
    // index 3, the one shown first.
    notebook->AddPage(historyPage, "Access History", true);
    // The three buttons are not created anywhere else in this class's shown steps, so this too
    // must come before LinkEvents.
    LayOutPropertiesDialog(this, notebook, {okButton, cancelButton, applyButton});

    LinkEvents(LayoutEvents(this, true));
}

void ItemProperties::BuildGeneralPage() {
    generalPage = NewPage(notebook);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* identificationBox = new wxStaticBoxSizer(wxVERTICAL, generalPage, "Identification");
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    descriptionLabel = NewStaticText(generalPage, "Description:");
    descriptionText = InfoField(generalPage);
    AddRow(grid, descriptionLabel, descriptionText);
    emailLabel = NewStaticText(generalPage, "User Email:");
    emailText = InfoField(generalPage);
    AddRow(grid, emailLabel, emailText);
    telephoneLabel = NewStaticText(generalPage, "Telephone:");
    telephoneText = InfoField(generalPage);
    AddRow(grid, telephoneLabel, telephoneText);
    duplicateIdLabel = NewStaticText(generalPage, "Duplicate ID:");
    // The fixed width leaves room for an ID longer than this first text.
    duplicateIdValue = NewStaticText(generalPage, "UNKNOWN", wxSize(230, -1));
    AddRow(grid, duplicateIdLabel, duplicateIdValue);
    identificationBox->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    column->Add(identificationBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* blockBox = new wxStaticBoxSizer(wxVERTICAL, generalPage, "Current Block Status");
    blockNotice =
        NewStaticText(generalPage,
                      "USB security tokens that are lost or stolen can be blocked by the management server. "
                      "Tokens that are blocked no longer have read or write access to any vault.\n"
                      "\n"
                      "If you wish to block only a single token in a set of duplicates, leave this option "
                      "unblocked and see the duplicates tab.\n",
                      wxDefaultSize, 0, 320);
    blockBox->Add(blockNotice, 0, wxALL, 5);
    // This one box covers the whole duplicate set; single IDs are switched in the list on the
    // duplicates page.
    blockCheck = new wxCheckBox(generalPage, wxID_ANY, "Block vault access for all duplicates of this token");
    blockBox->Add(blockCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    column->Add(blockBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    AddSpacingRow(column, 5, 1);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND makes the column fill the page in both directions.
    pageSizer->Add(column, 1, wxEXPAND);
    FinishPage(generalPage, pageSizer);
}

void ItemProperties::BuildManagementPage() {
    managementPage = NewPage(notebook);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* personalizationBox = new wxStaticBoxSizer(wxVERTICAL, managementPage, "Token Personalization");
    // Each row pairs a button with the text explaining it. Right alignment makes the buttons end
    // at the same edge, next to their texts, even if their widths differ.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    resetButton = new wxButton(managementPage, wxID_ANY, "Reset");
    grid->Add(resetButton, 0, wxALIGN_RIGHT | wxALL, 6);
    resetNotice = NewStaticText(managementPage,
                                "Reset this token's PIN and description. The user\n"
                                "will be prompted to personalize the token again.");
    grid->Add(resetNotice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    changeButton = new wxButton(managementPage, wxID_ANY, "Change");
    grid->Add(changeButton, 0, wxALIGN_RIGHT | wxALL, 6);
    changeNotice = NewStaticText(managementPage,
                                 "Set the PIN and description for this token. The user\n"
                                 "will no longer be able to change the personalization.");
    grid->Add(changeNotice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    personalizationBox->Add(grid, 0);
    column->Add(personalizationBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    separatorLine =
        new wxStaticLine(managementPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(separatorLine, 0, wxEXPAND | wxALL, 10);

    auto* groupsRow = new wxBoxSizer(wxHORIZONTAL);
    // The list starts empty. wxLB_SINGLE limits the highlighted row, not the check marks, so
    // several groups can be checked at once.
    groupsCheckList = new wxCheckListBox(managementPage, wxID_ANY, wxDefaultPosition, wxSize(190, 146), 0,
                                         nullptr, wxLB_SINGLE | wxLB_ALWAYS_SB);
    groupsRow->Add(groupsCheckList, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    groupsNotice = NewStaticText(managementPage,
                                 "Leave a check by every group\n"
                                 "that this token should have\n"
                                 "membership access to.\n"
                                 "\n"
                                 "Groups that the server believes\n"
                                 "this token is a member of will\n"
                                 "already be checked. \n"
                                 "\n"
                                 "Note that this list may differ\n"
                                 "from the actual group list on\n"
                                 "the token.");
    groupsRow->Add(groupsNotice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
    column->Add(groupsRow, 0, wxEXPAND | wxALL, 5);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(column, 1, wxEXPAND);
    FinishPage(managementPage, pageSizer);
}

void ItemProperties::BuildDuplicatesPage() {
    duplicatesPage = NewPage(notebook);
    auto* column = new wxBoxSizer(wxVERTICAL);

    // Holds four cells: the label and a filler in the first row, the list and its notice in the
    // second.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    duplicatesLabel = NewStaticText(duplicatesPage, "USB token Duplicates:");
    grid->Add(duplicatesLabel, 0, wxBOTTOM, 5);
    // Fills the cell beside the label. Without it the list would move up next to the label and the
    // notice would drop below.
    duplicatesSpacerText = NewStaticText(duplicatesPage, wxEmptyString);
    grid->Add(duplicatesSpacerText, 0);
    // Several IDs can be selected at once and switched together with Enter.
    duplicatesList = new wxListCtrl(duplicatesPage, wxID_ANY, wxDefaultPosition, wxSize(230, 260),
                                    wxLC_REPORT | wxBORDER_SIMPLE);
    // A report list shows items only once it has a column, and this builder inserts none, so
    // columns must be added before the IDs.
    grid->Add(duplicatesList, 0, wxALIGN_CENTER_VERTICAL);
    duplicatesNotice = NewStaticText(duplicatesPage,
                                     "This list shows the unique\n"
                                     "ID of every known token in\n"
                                     "this duplicate set. There\n"
                                     "may be other duplicates\n"
                                     "that have not connected\n"
                                     "to this server.\n"
                                     "\n"
                                     "To change the blocked\n"
                                     "status of an ID,\n"
                                     "double-click on it in the list\n"
                                     "or select multiple IDs and\n"
                                     "hit enter.\n"
                                     "\n"
                                     "Blocking every ID in this list\n"
                                     "will not block unknown\n"
                                     "duplicates. To block all\n"
                                     "duplicates unconditionally,\n"
                                     "go to the general tab.");
    grid->Add(duplicatesNotice, 0, wxLEFT, 10);
    column->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(column, 1, wxEXPAND);
    FinishPage(duplicatesPage, pageSizer);
}

ItemProperties::~ItemProperties() {
    // Runs while the pages and their controls still exist, since wxDialog's destructor deletes
    // them only afterwards.
    LinkEvents(LayoutEvents(this, false));
}

void ItemProperties::LinkEvents(LayoutEvents&& events) {
    // SetValue on a text field also raises wxEVT_TEXT, so filling these fields from code after
    // construction calls OnFieldChanged as if the user had typed. ChangeValue sets the text
    // without the event.
    events.Link(descriptionText, wxEVT_TEXT, wxCommandEventHandler(ItemProperties::OnFieldChanged));
    events.Link(emailText, wxEVT_TEXT, wxCommandEventHandler(ItemProperties::OnFieldChanged));
    events.Link(telephoneText, wxEVT_TEXT, wxCommandEventHandler(ItemProperties::OnFieldChanged));
    // A check box set from code raises no event, so here only the user's clicks count as a change.
    events.Link(blockCheck, wxEVT_CHECKBOX, wxCommandEventHandler(ItemProperties::OnFieldChanged));
    events.Link(resetButton, wxEVT_BUTTON, wxCommandEventHandler(ItemProperties::OnReset));
    events.Link(changeButton, wxEVT_BUTTON, wxCommandEventHandler(ItemProperties::OnChange));
    events.Link(groupsCheckList, wxEVT_CHECKLISTBOX, wxCommandEventHandler(ItemProperties::OnGroupToggled));
    // The mouse press arrives before the list acts on it, while the toggle event above follows a
    // changed check mark. Unless the press is skipped, the list may never toggle the item.
    events.Link(groupsCheckList, wxEVT_LEFT_DOWN, wxMouseEventHandler(ItemProperties::OnGroupListClick));
    // Key events do not travel up to the dialog, so the link is on the list. Keys that the handler
    // does not use must be skipped, or the list loses its own keyboard navigation.
    events.Link(duplicatesList, wxEVT_CHAR, wxKeyEventHandler(ItemProperties::OnDuplicatesChar));
    // Raised by a double-click and also by Enter, and it names a single item. The handler for
    // several selected IDs must therefore avoid switching the same ID twice.
    events.Link(duplicatesList, wxEVT_LIST_ITEM_ACTIVATED,
                wxListEventHandler(ItemProperties::OnDuplicateActivated));
    // A header click names a column and no item, so the handler must not look for a row in the
    // event.
    events.Link(historyList, wxEVT_LIST_COL_CLICK, wxListEventHandler(ItemProperties::OnHistoryColumnClick));
    events.Link(historyList, wxEVT_LIST_ITEM_ACTIVATED,
                wxListEventHandler(ItemProperties::OnHistoryActivated));
    // OK and Apply have separate handlers; cancelButton is not linked in this list.
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(ItemProperties::OnOK));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(ItemProperties::OnApply));
}
