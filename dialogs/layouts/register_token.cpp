#include "dialogs/layouts/register_token.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/token_form_rows.h"

RegisterToken::RegisterToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(446, -1));
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    innerSizer->Add(
        BuildTargetRows(this, {registeringLabel, targetText, currentStatusLabel, currentStatusText},
                        "Registering USB token:", "Please connect a USB token...", 285),
        0, wxTOP, 10);

    const wxString personalizationItems[] = {"Personalize token after registration",
                                             "Lock personalization with this Master"};
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization Options", wxDefaultPosition,
                                          wxDefaultSize, 2, personalizationItems, 2, wxRA_SPECIFY_COLS);
    personalizationRadio->SetSelection(0);
    innerSizer->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    // Only the implementation enables these, whatever the radio box shows.
    innerSizer->Add(BuildPersonalizationRows(this,
                                             {descriptionLabel, descriptionText, newPinLabel, newPinText,
                                              verifyPinLabel, verifyPinText, lockNotice},
                                             kMasterLockNotice, -1, false),
                    0, wxEXPAND | wxTOP, 5);

    securityLevelLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(securityLevelLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    innerSizer->Add(BuildSecurityRows(this,
                                      {securityLevelLabel, securityLevelChoice, maxOfflineUsesLabel,
                                       maxOfflineUsesSpin, disableOfflineLabel, disableOfflinePicker},
                                      OfflineDate::OwnRow, false),
                    0, wxEXPAND);

    groupsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(groupsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    innerSizer->Add(BuildGroupRows(this, {groupsCheckList, groupsNotice, selectAllButton, resetButton},
                                   "Add a check by every group in the list that\n"
                                   "this token should be a member of.\n"
                                   "\n"
                                   "This token will have access to resources\n"
                                   "secured by groups it is a member of.\n"
                                   "\n"
                                   "Group memberships for this token can be\n"
                                   "modified later by using the same registered\n"
                                   "Master or GrandMaster."),
                    0, wxEXPAND);

    AddSpacingRow(innerSizer, -1, 1);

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
