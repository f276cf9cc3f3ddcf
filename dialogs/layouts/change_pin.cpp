/*
 * Builds a two-column form with a description, a status line and three masked PIN fields, above OK
 * and Cancel. A change of text in any of the three fields goes to one virtual handler, and a click
 * on OK to another; this class compares no PINs and passes the events on. OK starts disabled and
 * nothing here enables it, so that is left to a deriving class.
 */
#include "dialogs/layouts/change_pin.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

ChangePin::ChangePin(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* form = new wxBoxSizer(wxVERTICAL);
    // With no row count given, items fill the two columns in the order they are added, so each
    // label and field pair below makes one row. Rows are 5 pixels apart, columns 10.
    auto* grid = new wxFlexGridSizer(0, 2, 5, 10);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int fieldFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL;

    descriptionLabel = NewStaticText(this, "Description:");
    grid->Add(descriptionLabel, 0, labelFlags);
    descriptionText = NewStaticText(this, "Please wait ...", wxSize(250, -1));
    grid->Add(descriptionText, 0, fieldFlags);

    currentPinLabel = NewStaticText(this, "Current PIN:");
    grid->Add(currentPinLabel, 0, labelFlags);
    currentPinEdit =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    // Counts characters, not bytes: 64 letters of two bytes each in UTF-8 make 128 bytes.
    currentPinEdit->SetMaxLength(64);
    grid->Add(currentPinEdit, 0, fieldFlags);

    statusLabel = NewStaticText(this, "Status:");
    grid->Add(statusLabel, 0, labelFlags);
    statusText = NewStaticText(this, "A PIN must be specified to continue.");
    grid->Add(statusText, 0, fieldFlags);

    newPinLabel = NewStaticText(this, "New PIN:");
    grid->Add(newPinLabel, 0, labelFlags);
    newPinEdit =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    newPinEdit->SetMaxLength(64);
    grid->Add(newPinEdit, 0, fieldFlags);

    verifyPinLabel = NewStaticText(this, "Verify PIN:");
    grid->Add(verifyPinLabel, 0, labelFlags);
    verifyPinEdit =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    verifyPinEdit->SetMaxLength(64);
    grid->Add(verifyPinEdit, 0, fieldFlags);

    // Extra width goes to the field column; the labels keep theirs.
    grid->AddGrowableCol(1);
    form->Add(grid, 1, wxEXPAND | wxALL, 15);
    top->Add(form, 1, wxEXPAND | wxLEFT | wxRIGHT, 20);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    okButton->Enable(false);
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(top, true);
    Layout();
    // Fit takes the final size from the sizer's minimum, so it replaces a size given to the
    // constructor.
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

// The child windows outlive this body, as the base class destroys them, so the pointers still
// serve for unlinking.
ChangePin::~ChangePin() {
    LinkEvents(LayoutEvents(this, false));
}

void ChangePin::LinkEvents(LayoutEvents&& events) {
    events.Link(currentPinEdit, wxEVT_TEXT, wxCommandEventHandler(ChangePin::OnPinText));
    events.Link(newPinEdit, wxEVT_TEXT, wxCommandEventHandler(ChangePin::OnPinText));
    events.Link(verifyPinEdit, wxEVT_TEXT, wxCommandEventHandler(ChangePin::OnPinText));
    // Sent when typing would exceed the limit set with SetMaxLength.
    events.Link(newPinEdit, wxEVT_TEXT_MAXLEN, wxCommandEventHandler(ChangePin::OnPinMaxLen));
    events.Link(verifyPinEdit, wxEVT_TEXT_MAXLEN, wxCommandEventHandler(ChangePin::OnPinMaxLen));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(ChangePin::OnOK));
}
