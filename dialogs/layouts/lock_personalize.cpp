#include "dialogs/layouts/lock_personalize.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

LockPersonalize::LockPersonalize(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(420, 155));
    topSizer->Add(new wxBoxSizer(wxVERTICAL), 2, wxEXPAND);

    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL;
    auto* grid = new wxGridBagSizer(0, 0);
    descriptionLabel = new wxStaticText(this, wxID_ANY, "Description:");
    descriptionLabel->Wrap(-1);
    grid->Add(descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1), labelFlags, 5);
    descriptionText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(308, -1));
    descriptionText->SetMaxLength(64);
    grid->Add(descriptionText, wxGBPosition(0, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, 5);
    newPinLabel = new wxStaticText(this, wxID_ANY, "New PIN:");
    newPinLabel->Wrap(-1);
    grid->Add(newPinLabel, wxGBPosition(1, 0), wxGBSpan(1, 1), labelFlags, 5);
    newPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    newPinText->SetMaxLength(8);
    grid->Add(newPinText, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    verifyPinLabel = new wxStaticText(this, wxID_ANY, "Verify PIN:");
    verifyPinLabel->Wrap(-1);
    grid->Add(verifyPinLabel, wxGBPosition(2, 0), wxGBSpan(1, 1), labelFlags, 5);
    verifyPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    verifyPinText->SetMaxLength(8);
    grid->Add(verifyPinText, wxGBPosition(2, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    lockNotice = new wxStaticText(this, wxID_ANY,
                                  "Personalizing this USB token here will lock\n"
                                  "the description and group membership\n"
                                  "so they cannot be changed by the user.");
    lockNotice->Wrap(-1);
    grid->Add(lockNotice, wxGBPosition(1, 2), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL | wxALL, 5);
    topSizer->Add(grid, 0, wxLEFT | wxRIGHT, 15);

    topSizer->Add(new wxBoxSizer(wxVERTICAL), 1, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

LockPersonalize::~LockPersonalize() {
    LinkEvents(LayoutEvents(this, false));
}

void LockPersonalize::LinkEvents(LayoutEvents&& events) {
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(LockPersonalize::OnOK));
}
