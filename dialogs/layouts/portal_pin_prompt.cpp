#include "dialogs/layouts/portal_pin_prompt.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_images.h"
#include "dialogs/layouts/layout_support.h"

PortalPinPrompt::PortalPinPrompt(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(376, -1));

    auto* bannerBox = new wxBoxSizer(wxVERTICAL);
    bannerBox->SetMinSize(wxSize(-1, 25));
    bannerBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    bannerBox->Add(bannerBitmap, 0, wxALIGN_CENTER_HORIZONTAL);
    top->Add(bannerBox, 0, wxEXPAND);

    auto* formBox = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridBagSizer(0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxRIGHT;

    descriptionLabel = NewStaticText(this, "Description:");
    SetMinWidthAtLeast(descriptionLabel, 61);
    grid->Add(descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1), wxALIGN_RIGHT | wxRIGHT, 10);

    statusText = NewStaticText(this, "Please wait ...", wxSize(250, -1));
    grid->Add(statusText, wxGBPosition(0, 1), wxGBSpan(1, 1), wxBOTTOM, 10);

    pinLabel = NewStaticText(this, "PIN:", wxDefaultSize, wxALIGN_RIGHT);
    grid->Add(pinLabel, wxGBPosition(1, 0), wxGBSpan(1, 1), labelFlags, 10);

    pinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    pinEdit->SetMaxLength(64);
    grid->Add(pinEdit, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND | wxALIGN_CENTER_VERTICAL);

    questionLabel = NewStaticText(this, "Question:");
    grid->Add(questionLabel, wxGBPosition(2, 0), wxGBSpan(1, 1), labelFlags, 10);

    questionChoice = new wxChoice(this, wxID_ANY);
    questionChoice->SetSelection(0);
    grid->Add(questionChoice, wxGBPosition(2, 1), wxGBSpan(1, 1),
              wxEXPAND | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);

    answerLabel = NewStaticText(this, "Answer:");
    grid->Add(answerLabel, wxGBPosition(3, 0), wxGBSpan(1, 1), labelFlags, 10);

    answerEdit =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    answerEdit->SetMaxLength(64);
    grid->Add(answerEdit, wxGBPosition(3, 1), wxGBSpan(1, 1), wxEXPAND | wxALIGN_CENTER_VERTICAL);

    personalizeNowButton = new wxButton(this, kPersonalizeNowId, "Personalize Now");
    // Clear of the answer edit above it.
    grid->Add(personalizeNowButton, wxGBPosition(4, 1), wxGBSpan(1, 1), wxTOP, 5);

    grid->AddGrowableCol(1);
    formBox->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxRIGHT, 15);
    top->Add(formBox, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 20);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->SetMinSize(wxSize(-1, 62));
    softTokenBitmap = new wxStaticBitmap(this, wxID_ANY, wxBitmap(SoftTokenXpm));
    softTokenBitmap->SetToolTip("A Soft-Token is available on this computer");
    buttonRow->Add(softTokenBitmap, 0, wxALIGN_BOTTOM | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    softTokenSignInButton = new wxButton(this, kSoftTokenSignInId, "Soft-Token Sign-In");
    softTokenSignInButton->SetToolTip("Sign in using a Soft-Token");
    buttonRow->Add(softTokenSignInButton, 0, wxALIGN_BOTTOM | wxRIGHT | wxBOTTOM, 15);

    buttonRow->AddStretchSpacer(1);

    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    okButton->Enable(false);
    buttonRow->Add(okButton, 0, wxALIGN_BOTTOM | wxBOTTOM, 15);

    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxALIGN_BOTTOM | wxALL, 15);
    top->Add(buttonRow, 1, wxEXPAND);

    SetSizer(top, true);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);

    LinkEvents(LayoutEvents(this, true));
}

PortalPinPrompt::~PortalPinPrompt() {
    LinkEvents(LayoutEvents(this, false));
}

void PortalPinPrompt::LinkEvents(LayoutEvents&& events) {
    events.Link(pinEdit, wxEVT_TEXT, wxCommandEventHandler(PortalPinPrompt::OnInputText));
    events.Link(answerEdit, wxEVT_TEXT, wxCommandEventHandler(PortalPinPrompt::OnInputText));
    events.Link(personalizeNowButton, wxEVT_BUTTON, wxCommandEventHandler(PortalPinPrompt::OnPersonalizeNow));
    events.Link(softTokenSignInButton, wxEVT_BUTTON,
                wxCommandEventHandler(PortalPinPrompt::OnSoftTokenSignIn));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(PortalPinPrompt::OnOK));
    events.Link(cancelButton, wxEVT_BUTTON, wxCommandEventHandler(PortalPinPrompt::OnCancel));
}
