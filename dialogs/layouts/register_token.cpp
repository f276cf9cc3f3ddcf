#include "dialogs/layouts/register_token.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/spin_width.h"

RegisterToken::RegisterToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(446, -1));
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    auto* targetGrid = new wxFlexGridSizer(2, 0, 0);
    registeringLabel = new wxStaticText(this, wxID_ANY, "Registering USB token:");
    registeringLabel->Wrap(-1);
    targetGrid->Add(registeringLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    targetText =
        new wxStaticText(this, wxID_ANY, "Please connect a USB token...", wxDefaultPosition, wxSize(285, -1));
    targetText->Wrap(-1);
    targetGrid->Add(targetText, 0, wxALL, 5);
    currentStatusLabel = new wxStaticText(this, wxID_ANY, "Current Status:");
    currentStatusLabel->Wrap(-1);
    targetGrid->Add(currentStatusLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    currentStatusText = new wxStaticText(this, wxID_ANY, "none", wxDefaultPosition, wxSize(285, -1));
    currentStatusText->Wrap(-1);
    targetGrid->Add(currentStatusText, 0, wxALL, 5);
    innerSizer->Add(targetGrid, 0, wxTOP, 10);

    const wxString personalizationItems[] = {"Personalize token after registration",
                                             "Lock personalization with this Master"};
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization Options", wxDefaultPosition,
                                          wxDefaultSize, 2, personalizationItems, 2, wxRA_SPECIFY_COLS);
    personalizationRadio->SetSelection(0);
    innerSizer->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    auto* personalGrid = new wxGridBagSizer(0, 0);
    descriptionLabel = new wxStaticText(this, wxID_ANY, "Description:");
    descriptionLabel->Wrap(-1);
    descriptionLabel->Enable(false);
    personalGrid->Add(descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    descriptionText = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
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
    spinRow->Add(maxOfflineUsesSpin, 0, wxALIGN_CENTER_VERTICAL);
    spinRow->AddStretchSpacer();
    securityGrid->Add(spinRow, 1, wxEXPAND | wxALL, 5);
    disableOfflineLabel = new wxStaticText(this, wxID_ANY, "Disable Offline Uses On:");
    disableOfflineLabel->Wrap(-1);
    securityGrid->Add(disableOfflineLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    disableOfflinePicker = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                                wxDefaultSize, wxDP_DEFAULT);
    securityGrid->Add(disableOfflinePicker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    securityGrid->AddGrowableCol(1);
    innerSizer->Add(securityGrid, 0, wxEXPAND);

    groupsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(groupsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* groupsRow = new wxBoxSizer(wxHORIZONTAL);
    groupsCheckList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(190, 150), 0, nullptr,
                                         wxLB_SINGLE | wxLB_ALWAYS_SB);
    groupsRow->Add(groupsCheckList, 0, wxALIGN_CENTER_VERTICAL);
    auto* groupsColumn = new wxBoxSizer(wxVERTICAL);
    groupsNotice = new wxStaticText(this, wxID_ANY,
                                    "Add a check by every group in the list that\n"
                                    "this token should be a member of.\n"
                                    "\n"
                                    "This token will have access to resources\n"
                                    "secured by groups it is a member of.\n"
                                    "\n"
                                    "Group memberships for this token can be\n"
                                    "modified later by using the same registered\n"
                                    "Master or GrandMaster.");
    groupsNotice->Wrap(-1);
    groupsColumn->Add(groupsNotice, 0);
    auto* groupButtons = new wxBoxSizer(wxHORIZONTAL);
    selectAllButton = new wxButton(this, wxID_ANY, "Select All");
    groupButtons->Add(selectAllButton, 0, wxALIGN_BOTTOM | wxRIGHT, 5);
    resetButton = new wxButton(this, wxID_ANY, "Reset");
    groupButtons->Add(resetButton, 0, wxALIGN_BOTTOM | wxLEFT, 5);
    groupsColumn->Add(groupButtons, 1, wxEXPAND | wxTOP, 5);
    groupsRow->Add(groupsColumn, 1, wxEXPAND | wxLEFT, 10);
    innerSizer->Add(groupsRow, 0, wxEXPAND);

    innerSizer->Add(new wxBoxSizer(wxVERTICAL), 1, wxEXPAND);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(buttonsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    topSizer->Add(innerSizer, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0, wxRIGHT, 5);
    massStorageButton = new wxButton(this, wxID_ANY, "Mass Storage");
    massStorageButton->SetToolTip("Customize the USB token flash settings");
    buttonRow->Add(massStorageButton, 0, wxRIGHT, 5);
    buttonRow->AddStretchSpacer();
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    applyButton->SetToolTip("Register the USB token to this Master now");
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

RegisterToken::~RegisterToken() {
    LinkEvents(LayoutEvents(this, false));
}

void RegisterToken::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(RegisterToken::OnInitDialog));
    events.Link(personalizationRadio, wxEVT_RADIOBOX,
                wxCommandEventHandler(RegisterToken::OnPersonalizationOption));
    events.Link(securityLevelChoice, wxEVT_CHOICE, wxCommandEventHandler(RegisterToken::OnSecurityLevel));
    events.Link(maxOfflineUsesSpin, wxEVT_SPINCTRL, wxSpinEventHandler(RegisterToken::OnMaxOfflineSpin));
    events.Link(maxOfflineUsesSpin, wxEVT_TEXT, wxCommandEventHandler(RegisterToken::OnMaxOfflineText));
    events.Link(disableOfflinePicker, wxEVT_DATE_CHANGED,
                wxDateEventHandler(RegisterToken::OnDisableDateChanged));
    events.Link(groupsCheckList, wxEVT_LEFT_DOWN, wxMouseEventHandler(RegisterToken::OnGroupListClick));
    events.Link(selectAllButton, wxEVT_BUTTON, wxCommandEventHandler(RegisterToken::OnSelectAll));
    events.Link(resetButton, wxEVT_BUTTON, wxCommandEventHandler(RegisterToken::OnReset));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(RegisterToken::OnDifferentOperation));
    events.Link(massStorageButton, wxEVT_BUTTON, wxCommandEventHandler(RegisterToken::OnMassStorage));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(RegisterToken::OnApply));
}
