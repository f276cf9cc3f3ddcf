#include "dialogs/layouts/duplicate_token.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/spin_width.h"

namespace {

// One "choose a token" box: a token choice and its registration status.
wxStaticBoxSizer* TokenBox(wxDialog* dialog, const wxString& caption, const wxString& label,
                           wxStaticText*& labelText, wxChoice*& choice, wxStaticText*& statusLabel,
                           wxStaticText*& statusText) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, dialog, caption);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    labelText = new wxStaticText(dialog, wxID_ANY, label);
    labelText->Wrap(-1);
    grid->Add(labelText, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const wxString items[] = {"Please connect a token"};
    choice = new wxChoice(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, -1), 1, items);
    choice->SetSelection(0);
    grid->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    statusLabel = new wxStaticText(dialog, wxID_ANY, "Current Status:");
    statusLabel->Wrap(-1);
    grid->Add(statusLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    statusText = new wxStaticText(dialog, wxID_ANY, "none", wxDefaultPosition, wxSize(300, -1));
    statusText->Wrap(-1);
    grid->Add(statusText, 0, wxALL, 5);
    box->Add(grid, 0, wxEXPAND);
    return box;
}

}  // namespace

DuplicateToken::DuplicateToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(453, -1));
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    innerSizer->Add(TokenBox(this, "Choose a token to duplicate", "Duplicate Source:", sourceLabel,
                             sourceChoice, sourceStatusLabel, sourceStatusText),
                    0, wxEXPAND | wxTOP, 10);
    innerSizer->Add(TokenBox(this, "Choose a token to make into a duplicate", "Duplicate Target:",
                             targetLabel, targetChoice, targetStatusLabel, targetStatusText),
                    0, wxEXPAND | wxTOP, 10);

    // The trailing blanks of the first item are kept: they widen its column.
    const wxString personalizationItems[] = {"Personalize new duplicate later    ",
                                             "Lock personalization on duplicate"};
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization options", wxDefaultPosition,
                                          wxDefaultSize, 2, personalizationItems, 2, wxRA_SPECIFY_COLS);
    personalizationRadio->SetSelection(0);
    innerSizer->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    auto* personalGrid = new wxGridBagSizer(0, 0);
    descriptionLabel = new wxStaticText(this, wxID_ANY, "Description:");
    descriptionLabel->Wrap(-1);
    descriptionLabel->Enable(false);
    personalGrid->Add(descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    descriptionText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(330, -1));
    descriptionText->SetMaxLength(64);
    descriptionText->Enable(false);
    personalGrid->Add(descriptionText, wxGBPosition(0, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, 5);
    newPinLabel = new wxStaticText(this, wxID_ANY, "New PIN:");
    newPinLabel->Wrap(-1);
    newPinLabel->Enable(false);
    personalGrid->Add(newPinLabel, wxGBPosition(1, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    newPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    newPinText->SetMaxLength(8);
    newPinText->Enable(false);
    personalGrid->Add(newPinText, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    verifyPinLabel = new wxStaticText(this, wxID_ANY, "Verify PIN:");
    verifyPinLabel->Wrap(-1);
    verifyPinLabel->Enable(false);
    personalGrid->Add(verifyPinLabel, wxGBPosition(2, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    verifyPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    verifyPinText->SetMaxLength(8);
    verifyPinText->Enable(false);
    personalGrid->Add(verifyPinText, wxGBPosition(2, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    lockNotice = new wxStaticText(this, wxID_ANY,
                                  "Personalizing this token now will prevent its\n"
                                  "user from changing the description or adding\n"
                                  "groups. These tasks will require the original\n"
                                  "registered Master or GrandMaster.");
    lockNotice->Wrap(-1);
    lockNotice->Enable(false);
    personalGrid->Add(lockNotice, wxGBPosition(1, 2), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL | wxALL, 5);
    personalGrid->AddGrowableCol(1);
    innerSizer->Add(personalGrid, 0, wxEXPAND | wxTOP, 5);

    securityLevelLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(securityLevelLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* securityGrid = new wxFlexGridSizer(2, 0, 0);
    securityLevelLabel = new wxStaticText(this, wxID_ANY, "Security Level:");
    securityLevelLabel->Wrap(-1);
    securityGrid->Add(securityLevelLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    securityLevelChoice = new wxChoice(this, wxID_ANY);
    securityLevelChoice->SetSelection(0);
    securityGrid->Add(securityLevelChoice, 0, wxEXPAND | wxALL, 5);
    maxOfflineUsesLabel = new wxStaticText(this, wxID_ANY, "Max Offline Uses:");
    maxOfflineUsesLabel->Wrap(-1);
    securityGrid->Add(maxOfflineUsesLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* spinRow = new wxBoxSizer(wxHORIZONTAL);
    maxOfflineUsesSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS, 1, 5, 5);
    SetSpinWidth(maxOfflineUsesSpin, 50);
    maxOfflineUsesSpin->SetToolTip(
        "The maximum number of times this token can be used without getting approval from the server "
        "online.");
    spinRow->Add(maxOfflineUsesSpin, 0, wxALIGN_CENTER_VERTICAL);
    spinRow->AddStretchSpacer();
    securityGrid->Add(spinRow, 1, wxEXPAND | wxALL, 5);
    disableOfflineLabel = new wxStaticText(this, wxID_ANY, "Disable Offline Uses On:");
    disableOfflineLabel->Wrap(-1);
    securityGrid->Add(disableOfflineLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    disableOfflinePicker = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                                wxDefaultSize, wxDP_DEFAULT);
    disableOfflinePicker->SetToolTip(
        "The date at which approval from the server becomes required every time this token is used.");
    securityGrid->Add(disableOfflinePicker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    securityGrid->AddGrowableCol(1);
    innerSizer->Add(securityGrid, 0, wxEXPAND);

    noteLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(noteLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    groupsNote =
        new wxStaticText(this, wxID_ANY,
                         "Note: Groups on the original token that are not known by the Master will NOT\n"
                         "exist on duplicate tokens. Those groups must be written by the correct Master.");
    groupsNote->Wrap(-1);
    innerSizer->Add(groupsNote, 0, wxALL, 5);
    topSizer->Add(innerSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    topSizer->Add(new wxBoxSizer(wxVERTICAL), 1, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0, wxRIGHT, 5);
    buttonRow->AddStretchSpacer();
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    applyButton->SetToolTip("Make USB token duplicate now");
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

DuplicateToken::~DuplicateToken() {
    LinkEvents(LayoutEvents(this, false));
}

void DuplicateToken::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(DuplicateToken::OnInitDialog));
    events.Link(sourceChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnSourceSelected));
    events.Link(targetChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnTargetSelected));
    events.Link(personalizationRadio, wxEVT_RADIOBOX,
                wxCommandEventHandler(DuplicateToken::OnPersonalizationOption));
    events.Link(securityLevelChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnSecurityLevel));
    events.Link(maxOfflineUsesSpin, wxEVT_SPINCTRL, wxSpinEventHandler(DuplicateToken::OnMaxOfflineSpin));
    events.Link(maxOfflineUsesSpin, wxEVT_TEXT, wxCommandEventHandler(DuplicateToken::OnMaxOfflineText));
    events.Link(disableOfflinePicker, wxEVT_DATE_CHANGED,
                wxDateEventHandler(DuplicateToken::OnDisableDateChanged));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(DuplicateToken::OnDifferentOperation));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(DuplicateToken::OnApply));
}
