/*
 * Builds the dialog for editing a policy, in three boxes: general settings, requirements, and the
 * groups to distribute. The constructor creates the controls row by row, sizes the dialog to its
 * content and links the events last. Name, duplicate ID, pass phrase and typed use counts all
 * report to OnFieldText, while the other inputs and the buttons have handlers of their own. The
 * choices and the group list are created without items, so they have to be filled after
 * construction. The destructor passes the same list of links with the flag reversed.
 */
#include "dialogs/layouts/policy_properties.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

namespace {

// wxALL only selects the sides; the width of the border is the last argument of Add, so each use
// of these flags also has to pass it.
const int kLabelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL;
const int kFieldFlags = wxALIGN_CENTER_VERTICAL | wxALL;

}  // namespace

PolicyProperties::PolicyProperties(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(470, 380));
    auto* column = new wxBoxSizer(wxVERTICAL);

    // Controls are created in the order the eye reads them (the name field
    // first), so that Tab follows the rows.
    auto* generalBox = new wxStaticBoxSizer(wxVERTICAL, this, "General Settings");
    // Two columns without gaps: in this form of the constructor the first number is the column
    // count. Labels and fields must be added in turn to stay paired.
    auto* generalGrid = new wxFlexGridSizer(2, 0, 0);
    generalGrid->SetFlexibleDirection(wxBOTH);
    policyNameLabel = NewStaticText(this, "Policy Name:");
    generalGrid->Add(policyNameLabel, 0, kLabelFlags, 5);
    policyNameText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    policyNameText->SetMaxLength(200);
    generalGrid->Add(policyNameText, 0, kFieldFlags, 5);
    purposeLabel = NewStaticText(this, "Policy Purpose:");
    generalGrid->Add(purposeLabel, 0, kLabelFlags, 5);
    purposeChoice = new wxChoice(this, wxID_ANY);
    purposeChoice->SetSelection(0);
    generalGrid->Add(purposeChoice, 0, kFieldFlags, 5);
    personalizationLabel = NewStaticText(this, "Personalization:");
    generalGrid->Add(personalizationLabel, 0, kLabelFlags, 5);
    auto* personalizationRow = new wxBoxSizer(wxHORIZONTAL);
    personalizationChoice = new wxChoice(this, wxID_ANY);
    personalizationChoice->SetSelection(0);
    personalizationRow->Add(personalizationChoice, 0, kFieldFlags, 5);
    settingsButton = new wxButton(this, wxID_ANY, "Settings");
    personalizationRow->Add(settingsButton, 0, kFieldFlags, 5);
    // The row is added without a border because the controls inside it already have one of 5. A
    // second one here would shift them to the right of the fields above.
    generalGrid->Add(personalizationRow, 0, wxALIGN_CENTER_VERTICAL);
    duplicateIdLabel = NewStaticText(this, "Duplicate ID:");
    generalGrid->Add(duplicateIdLabel, 0, kLabelFlags, 5);
    auto* duplicateRow = new wxBoxSizer(wxHORIZONTAL);
    duplicateIdText = new wxTextCtrl(this, wxID_ANY, "00-00-00-00-00");
    // Five pairs of characters and four hyphens make 14, the length of the starting text. The
    // width below is measured with one more letter as slack.
    duplicateIdText->SetMaxLength(14);
    // Wide enough to show a whole identifier in GTK's font.
    SetMinWidthAtLeast(
        duplicateIdText,
        duplicateIdText->GetSizeFromTextSize(duplicateIdText->GetTextExtent("00-00-00-00-00W")).x);
    duplicateRow->Add(duplicateIdText, 0, kFieldFlags, 5);
    duplicateIdHint = NewStaticText(this, "(ID of the USB token to be duplicated)");
    duplicateRow->Add(duplicateIdHint, 0, kFieldFlags, 5);
    generalGrid->Add(duplicateRow, 0, wxALIGN_CENTER_VERTICAL);
    // Clear of the box's frame, as the other dialogs' boxes are.
    generalBox->Add(generalGrid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    column->Add(generalBox, 0, wxEXPAND);

    AddSpacingRow(column, 10, 1);

    auto* requirementsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Policy Requirements");
    auto* requirementsGrid = new wxFlexGridSizer(2, 0, 0);
    requirementsGrid->SetFlexibleDirection(wxBOTH);
    passPhraseLabel = NewStaticText(this, "Pass Phrase:");
    requirementsGrid->Add(passPhraseLabel, 0, kLabelFlags, 5);
    passPhraseText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), wxTE_PASSWORD);
    passPhraseText->SetMaxLength(200);
    requirementsGrid->Add(passPhraseText, 0, kFieldFlags, 5);
    maxUsesLabel = NewStaticText(this, "Maximum Uses:");
    requirementsGrid->Add(maxUsesLabel, 0, kLabelFlags, 5);
    auto* usesRow = new wxBoxSizer(wxHORIZONTAL);
    // The range starts at 1, so the control cannot hold zero uses. Its top of 2000000000 still
    // fits a 32-bit int, whose maximum is 2147483647.
    maxUsesSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 1, 2000000000, 1);
    SetMinWidthAtLeast(maxUsesSpin, 100);
    usesRow->Add(maxUsesSpin, 0, kFieldFlags, 5);
    // Pushes the date label and picker to the right edge. This works only because the row expands
    // and its column is growable; otherwise the row would get no spare width.
    usesRow->AddStretchSpacer();
    usableUntilLabel = NewStaticText(this, "Usable Until:");
    usesRow->Add(usableUntilLabel, 0, kFieldFlags, 5);
    // Given an invalid date such as wxDefaultDateTime, the picker starts at today. Without
    // wxDP_ALLOWNONE the user cannot clear it, so it cannot express a policy with no end date.
    usableUntilPicker = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                             wxDefaultSize, wxDP_DEFAULT);
    usesRow->Add(usableUntilPicker, 0, kFieldFlags, 5);
    requirementsGrid->Add(usesRow, 1, wxEXPAND);
    // Columns count from zero, so this is the field column; the labels keep their natural width.
    requirementsGrid->AddGrowableCol(1);
    requirementsBox->Add(requirementsGrid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    column->Add(requirementsBox, 0, wxEXPAND);

    AddSpacingRow(column, 10, 1);

    auto* groupsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Groups to Distribute");
    auto* groupsRow = new wxBoxSizer(wxHORIZONTAL);
    // Starts with a count of zero and no strings. wxLB_ALWAYS_SB keeps the scroll bar in place, so
    // the width left for names does not change with the number of groups.
    groupsCheckList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(190, -1), 0, nullptr,
                                         wxLB_SINGLE | wxLB_ALWAYS_SB);
    groupsRow->Add(groupsCheckList, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
    groupsNotice = NewStaticText(this,
                                 "Leave a check by every group\n"
                                 "that this policy should distribute\n"
                                 "to one or more remote USB tokens.\n"
                                 "\n"
                                 "A USB token can open any vault\n"
                                 "that gives access to a group that\n"
                                 "the USB token is a member of.");
    groupsRow->Add(groupsNotice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 15);
    groupsBox->Add(groupsRow, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    column->Add(groupsBox, 0, wxEXPAND);
    topSizer->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 15);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    sendEmailButton = new wxButton(this, wxID_ANY, "Send Policy E-mail");
    sendEmailButton->SetToolTip("Send a link to this policy in an e-mail");
    buttonRow->Add(sendEmailButton, 0, wxRIGHT, 5);
    copyLinkButton = new wxButton(this, wxID_ANY, "Copy Policy Link");
    copyLinkButton->SetToolTip("Copy a link to this policy to be pasted as text");
    buttonRow->Add(copyLinkButton, 0, wxRIGHT, 5);
    buttonRow->AddStretchSpacer();
    okButton = new wxButton(this, wxID_ANY, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    // Like OK, uses wxID_ANY instead of a standard id, so wxDialog does not act on the click. The
    // dialog stays open unless OnOK or OnCancel ends it.
    cancelButton = new wxButton(this, wxID_ANY, "Cancel");
    buttonRow->Add(cancelButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(topSizer, true);
    Layout();
    // Fits the window around the sizer, whose minimum of 470 by 380 keeps the dialog from getting
    // smaller than that. It has to follow SetSizer and the creation of all controls, as their
    // sizes decide the result.
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

// The derived part of the object is already gone here, but the child controls are not; wxDialog
// destroys them later.
PolicyProperties::~PolicyProperties() {
    LinkEvents(LayoutEvents(this, false));
}

// Each handler macro has to fit the class of the event it is paired with: spin, date and mouse
// events have their own, and the rest are command events.
void PolicyProperties::LinkEvents(LayoutEvents&& events) {
    events.Link(policyNameText, wxEVT_TEXT, wxCommandEventHandler(PolicyProperties::OnFieldText));
    events.Link(purposeChoice, wxEVT_CHOICE, wxCommandEventHandler(PolicyProperties::OnPurposeSelected));
    events.Link(personalizationChoice, wxEVT_CHOICE,
                wxCommandEventHandler(PolicyProperties::OnPersonalizationSelected));
    events.Link(settingsButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyProperties::OnSettings));
    events.Link(duplicateIdText, wxEVT_TEXT, wxCommandEventHandler(PolicyProperties::OnFieldText));
    events.Link(passPhraseText, wxEVT_TEXT, wxCommandEventHandler(PolicyProperties::OnFieldText));
    // The count has two links, because wxEVT_SPINCTRL reports a changed value while wxEVT_TEXT
    // follows the text as it is typed.
    events.Link(maxUsesSpin, wxEVT_SPINCTRL, wxSpinEventHandler(PolicyProperties::OnMaxUsesSpin));
    events.Link(maxUsesSpin, wxEVT_TEXT, wxCommandEventHandler(PolicyProperties::OnFieldText));
    events.Link(usableUntilPicker, wxEVT_DATE_CHANGED,
                wxDateEventHandler(PolicyProperties::OnUsableUntilChanged));
    events.Link(groupsCheckList, wxEVT_CHECKLISTBOX, wxCommandEventHandler(PolicyProperties::OnGroupToggled));
    // Arrives as a raw mouse event, before the list has acted on the click. An override that does
    // not call Skip can keep the list from selecting or checking the item, in which case
    // OnGroupToggled is not reached.
    events.Link(groupsCheckList, wxEVT_LEFT_DOWN, wxMouseEventHandler(PolicyProperties::OnGroupListClick));
    events.Link(sendEmailButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyProperties::OnSendPolicyEmail));
    events.Link(copyLinkButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyProperties::OnCopyPolicyLink));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyProperties::OnOK));
    events.Link(cancelButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyProperties::OnCancel));
}
