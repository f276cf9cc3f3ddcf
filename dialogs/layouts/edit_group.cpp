/*
 * Lays out a form with a group's ID, an editable name and a verification choice, above a notice
 * and the OK/Cancel row. The constructor creates the controls, fits and centres the dialog, then
 * links OK to a virtual handler; the destructor removes that link.
 */
#include "dialogs/layouts/edit_group.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

EditGroup::EditGroup(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(366, 180));

    // Zero rows means the count follows from the children: six children in two columns make three
    // rows. Each label must therefore be added just before its field.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL;

    groupIdLabel = NewStaticText(this, "USB token Group ID:");
    grid->Add(groupIdLabel, 0, labelFlags, 5);
    groupIdText = NewStaticText(this, "00-00-00-00-00");
    grid->Add(groupIdText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    groupNameLabel = NewStaticText(this, "USB token Group Name:");
    grid->Add(groupNameLabel, 0, labelFlags, 5);
    groupNameEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    // Stops the user from typing a 65th character.
    groupNameEdit->SetMaxLength(64);
    groupNameEdit->SetToolTip("A user-friendly name for this group");
    SetMinWidthAtLeast(groupNameEdit, 200);
    grid->Add(groupNameEdit, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    verificationLabel = NewStaticText(this, "Verification Requirement:");
    grid->Add(verificationLabel, 0, labelFlags, 5);
    const wxString requirements[] = {" No user verification is required", " User must enter USB token PIN"};
    verificationChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, requirements);
    // Index 0 means no verification and index 1 means a PIN, so changing the order of the strings
    // changes what a stored or compared index means.
    verificationChoice->SetSelection(0);
    verificationChoice->SetToolTip("Verification USB tokens will require before using this group");
    grid->Add(verificationChoice, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    noticeText = NewStaticText(this, "Notice: The verification requirement does not apply to this Master.");
    top->Add(noticeText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    okButton = new wxButton(this, wxID_ANY, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    // The dialog takes ownership of the sizer tree here. Fit then needs the complete tree, and
    // Centre needs the size that Fit sets.
    SetSizer(top, true);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);

    LinkEvents(LayoutEvents(this, true));
}

EditGroup::~EditGroup() {
    LinkEvents(LayoutEvents(this, false));
}

void EditGroup::LinkEvents(LayoutEvents&& events) {
    // Cancel needs no link because wxDialog handles wxID_CANCEL. OK has a generated ID, so closing
    // after it is up to OnOK.
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(EditGroup::OnOK));
}
