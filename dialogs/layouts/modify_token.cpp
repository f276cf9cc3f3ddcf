#include "dialogs/layouts/modify_token.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/spin_width.h"

ModifyToken::ModifyToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(446, -1));
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* targetGrid = new wxFlexGridSizer(2, 2, 0, 0);
    targetGrid->SetFlexibleDirection(wxBOTH);
    modifyingLabel = new wxStaticText(this, wxID_ANY, "Modifying Token:");
    modifyingLabel->Wrap(-1);
    targetGrid->Add(modifyingLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    targetText =
        new wxStaticText(this, wxID_ANY, "Please connect a token...", wxDefaultPosition, wxSize(300, -1));
    targetText->Wrap(-1);
    targetGrid->Add(targetText, 0, wxALL, 5);
    currentStatusLabel = new wxStaticText(this, wxID_ANY, "Current Status:");
    currentStatusLabel->Wrap(-1);
    targetGrid->Add(currentStatusLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    currentStatusText = new wxStaticText(this, wxID_ANY, "none", wxDefaultPosition, wxSize(300, -1));
    currentStatusText->Wrap(-1);
    targetGrid->Add(currentStatusText, 0, wxALL, 5);
    column->Add(targetGrid, 0, wxTOP, 10);

    const wxString personalizationItems[] = {"Keep personalization", "Set personalization",
                                             "Clear personalization"};
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization Options", wxDefaultPosition,
                                          wxDefaultSize, 3, personalizationItems, 3, wxRA_SPECIFY_COLS);
    personalizationRadio->SetSelection(0);
    column->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    auto* personalGrid = new wxGridBagSizer(0, 0);
    descriptionLabel = new wxStaticText(this, wxID_ANY, "Description:");
    descriptionLabel->Wrap(-1);
    personalGrid->Add(descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    descriptionText = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    descriptionText->SetMaxLength(64);
    personalGrid->Add(descriptionText, wxGBPosition(0, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, 5);
    newPinLabel = new wxStaticText(this, wxID_ANY, "New PIN:");
    newPinLabel->Wrap(-1);
    personalGrid->Add(newPinLabel, wxGBPosition(1, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    newPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    newPinText->SetMaxLength(8);
    personalGrid->Add(newPinText, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    verifyPinLabel = new wxStaticText(this, wxID_ANY, "Verify PIN:");
    verifyPinLabel->Wrap(-1);
    personalGrid->Add(verifyPinLabel, wxGBPosition(2, 0), wxGBSpan(1, 1),
                      wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    verifyPinText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    verifyPinText->SetMaxLength(8);
    personalGrid->Add(verifyPinText, wxGBPosition(2, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    lockNotice = new wxStaticText(this, wxID_ANY,
                                  "Personalizing this token now will prevent its\n"
                                  "user from changing the description or adding\n"
                                  "groups. These tasks will require the original\n"
                                  "registered Master or GrandMaster.");
    lockNotice->Wrap(-1);
    personalGrid->Add(lockNotice, wxGBPosition(1, 2), wxGBSpan(2, 1), wxEXPAND | wxALL, 5);
    personalGrid->AddGrowableCol(1);
    column->Add(personalGrid, 0, wxEXPAND | wxTOP, 5);

    securityLevelLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(securityLevelLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* securityGrid = new wxFlexGridSizer(2, 2, 0, 0);
    securityLevelLabel = new wxStaticText(this, wxID_ANY, "Security Level:");
    securityLevelLabel->Wrap(-1);
    securityGrid->Add(securityLevelLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    securityLevelChoice = new wxChoice(this, wxID_ANY);
    securityGrid->Add(securityLevelChoice, 0, wxEXPAND | wxALL, 5);
    maxOfflineUsesLabel = new wxStaticText(this, wxID_ANY, "Max Offline Uses:");
    maxOfflineUsesLabel->Wrap(-1);
    securityGrid->Add(maxOfflineUsesLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* offlineRow = new wxBoxSizer(wxHORIZONTAL);
    maxOfflineUsesSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS, 1, 5, 5);
    SetSpinWidth(maxOfflineUsesSpin, 50);
    maxOfflineUsesSpin->SetToolTip(
        "The maximum number of times this token can be used without getting approval from the server "
        "online.");
    offlineRow->Add(maxOfflineUsesSpin, 0, wxALIGN_CENTER_VERTICAL);
    offlineRow->AddStretchSpacer();
    disableOfflineLabel = new wxStaticText(this, wxID_ANY, "Disable Offline Uses On:");
    disableOfflineLabel->Wrap(-1);
    offlineRow->Add(disableOfflineLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    disableOfflinePicker = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                                wxDefaultSize, wxDP_DEFAULT);
    disableOfflinePicker->SetToolTip(
        "The date at which approval from the server becomes required every time this token is used.");
    offlineRow->Add(disableOfflinePicker, 0, wxALIGN_CENTER_VERTICAL);
    securityGrid->Add(offlineRow, 1, wxEXPAND | wxALL, 5);
    securityGrid->AddGrowableCol(1);
    column->Add(securityGrid, 0, wxEXPAND);

    groupsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(groupsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* groupsRow = new wxBoxSizer(wxHORIZONTAL);
    groupsCheckList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(190, 150), 0, nullptr,
                                         wxLB_SINGLE | wxLB_ALWAYS_SB);
    groupsRow->Add(groupsCheckList, 0, wxALIGN_CENTER_VERTICAL);
    auto* groupsColumn = new wxBoxSizer(wxVERTICAL);
    groupsNotice = new wxStaticText(this, wxID_ANY,
                                    "Leave a check by every group in the list\n"
                                    "that this token should be a member of.\n"
                                    "\n"
                                    "This token will have access to resources\n"
                                    "secured by groups it is a member of.\n"
                                    "\n"
                                    "Group memberships for this token can be\n"
                                    "modified again later by using the same\n"
                                    "registered Master or GrandMaster.");
    groupsNotice->Wrap(-1);
    groupsColumn->Add(groupsNotice, 0);
    auto* groupButtons = new wxBoxSizer(wxHORIZONTAL);
    selectAllButton = new wxButton(this, wxID_ANY, "Select All");
    groupButtons->Add(selectAllButton, 0, wxALIGN_BOTTOM | wxRIGHT, 5);
    resetButton = new wxButton(this, wxID_ANY, "Reset");
    groupButtons->Add(resetButton, 0, wxALIGN_BOTTOM | wxLEFT, 5);
    groupsColumn->Add(groupButtons, 1, wxEXPAND | wxTOP, 5);
    groupsRow->Add(groupsColumn, 1, wxEXPAND | wxLEFT, 10);
    column->Add(groupsRow, 0, wxEXPAND);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(buttonsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    topSizer->Add(column, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    topSizer->Add(new wxBoxSizer(wxVERTICAL), 1, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0, wxRIGHT, 5);
    unlockFlashButton = new wxButton(this, wxID_ANY, "Unlock Flash");
    unlockFlashButton->SetToolTip("Unlock the flash storage on this USB token");
    buttonRow->Add(unlockFlashButton, 0, wxRIGHT, 5);
    buttonRow->AddStretchSpacer();
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    applyButton->SetToolTip("Apply changes to USB token now");
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

ModifyToken::~ModifyToken() {
    LinkEvents(LayoutEvents(this, false));
}

void ModifyToken::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(ModifyToken::OnInitDialog));
    events.Link(personalizationRadio, wxEVT_RADIOBOX,
                wxCommandEventHandler(ModifyToken::OnPersonalizationOption));
    events.Link(securityLevelChoice, wxEVT_CHOICE, wxCommandEventHandler(ModifyToken::OnSecurityLevel));
    events.Link(maxOfflineUsesSpin, wxEVT_SPINCTRL, wxSpinEventHandler(ModifyToken::OnMaxOfflineSpin));
    events.Link(maxOfflineUsesSpin, wxEVT_TEXT, wxCommandEventHandler(ModifyToken::OnMaxOfflineText));
    events.Link(disableOfflinePicker, wxEVT_DATE_CHANGED,
                wxDateEventHandler(ModifyToken::OnDisableDateChanged));
    events.Link(groupsCheckList, wxEVT_CHECKLISTBOX, wxCommandEventHandler(ModifyToken::OnGroupToggled));
    events.Link(groupsCheckList, wxEVT_LEFT_DOWN, wxMouseEventHandler(ModifyToken::OnGroupListClick));
    events.Link(selectAllButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyToken::OnSelectAll));
    events.Link(resetButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyToken::OnReset));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(ModifyToken::OnDifferentOperation));
    events.Link(unlockFlashButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyToken::OnUnlockFlash));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyToken::OnApply));
}
