#include "dialogs/layouts/policy_request_client.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_images.h"
#include "dialogs/layouts/layout_support.h"

PolicyRequestClient::PolicyRequestClient(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 135));
    AddSpacingRow(top, 9, 2);

    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    iconBitmap = new wxStaticBitmap(this, wxID_ANY, wxBitmap(RemoteManagementXpm));
    statusRow->Add(iconBitmap, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    statusText = NewStaticText(this, "Connecting to server...");
    statusRow->Add(statusText, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 10);
    top->Add(statusRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(top, -1, 1);

    auto* passwordRow = new wxBoxSizer(wxHORIZONTAL);
    passwordLabel = NewStaticText(this, "Password:");
    passwordRow->Add(passwordLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    passwordEdit =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    SetMinWidthAtLeast(passwordEdit, 300);
    passwordRow->Add(passwordEdit, 1, wxEXPAND | wxLEFT, 5);
    top->Add(passwordRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(top, 10, 3);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    continueButton = new wxButton(this, wxID_ANY, "Continue");
    continueButton->SetDefault();
    buttonRow->Add(continueButton, 0, wxALIGN_BOTTOM | wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxALIGN_BOTTOM | wxLEFT, 5);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

PolicyRequestClient::~PolicyRequestClient() {
    LinkEvents(LayoutEvents(this, false));
}

void PolicyRequestClient::LinkEvents(LayoutEvents&& events) {
    events.Link(continueButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyRequestClient::OnContinue));
    events.Link(cancelButton, wxEVT_BUTTON, wxCommandEventHandler(PolicyRequestClient::OnCancel));
}
