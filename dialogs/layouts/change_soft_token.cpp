/*
 * Builds a centred form with a user name and three masked PIN fields, above OK and Cancel. The
 * constructor creates the controls, fits the window to them and links OK to its virtual handler,
 * and the destructor undoes the link. Cancel works through its stock identifier. Nothing here
 * hides a field or compares the new PIN with its repetition: OK reaches the handler whatever the
 * fields hold.
 */
#include "dialogs/layouts/change_soft_token.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

ChangeSoftToken::ChangeSoftToken(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(300, 100));

    AddSpacingRow(top, 10, 1);

    auto* formRow = new wxBoxSizer(wxHORIZONTAL);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    // The grid has no gaps of its own, so these borders make them: 5 right of a label plus 5 left
    // of a field leave 10 pixels between the two, and 5 below plus 5 above leave 10 between
    // fields.
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxRIGHT;
    const int editFlags = wxLEFT | wxTOP | wxBOTTOM;
    // -1 keeps the control's default height.
    const wxSize editSize(180, -1);

    userNameLabel = NewStaticText(this, "User Name:");
    grid->Add(userNameLabel, 0, labelFlags, 5);
    userNameEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize);
    userNameEdit->SetMaxLength(128);
    grid->Add(userNameEdit, 0, editFlags, 5);

    oldPinLabel = NewStaticText(this, "Old PIN:");
    grid->Add(oldPinLabel, 0, labelFlags, 5);
    oldPinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize, wxTE_PASSWORD);
    oldPinEdit->SetMaxLength(256);
    grid->Add(oldPinEdit, 0, editFlags, 5);

    newPinLabel = NewStaticText(this, "New PIN:");
    grid->Add(newPinLabel, 0, labelFlags, 5);
    newPinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize, wxTE_PASSWORD);
    newPinEdit->SetMaxLength(256);
    grid->Add(newPinEdit, 0, editFlags, 5);

    verifyPinLabel = NewStaticText(this, "Verify PIN:");
    grid->Add(verifyPinLabel, 0, labelFlags, 5);
    verifyPinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize, wxTE_PASSWORD);
    verifyPinEdit->SetMaxLength(256);
    grid->Add(verifyPinEdit, 0, editFlags, 5);

    formRow->Add(grid, 0, wxALIGN_CENTER_VERTICAL);
    // Proportion 0 with centring keeps the form at its natural width, in the middle, when the
    // 300-pixel minimum or the button row makes the window wider.
    top->Add(formRow, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(top, 10, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxLEFT, 5);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

ChangeSoftToken::~ChangeSoftToken() {
    LinkEvents(LayoutEvents(this, false));
}

void ChangeSoftToken::LinkEvents(LayoutEvents&& events) {
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(ChangeSoftToken::OnOK));
}
