/*
 * Builds the form for changing an existing token: its target and status, personalization, security
 * level with offline limits, and group membership, followed by a row of buttons. Shared row
 * builders create most of the controls, and separator lines divide the sections. The constructor
 * links the events only after all controls exist, because connecting goes through their pointers.
 * The form itself changes no token; edits and button presses go to virtual handlers that an
 * implementation class overrides.
 */
#include "dialogs/layouts/modify_token.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/token_form_rows.h"

ModifyToken::ModifyToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(446, -1));
    auto* column = new wxBoxSizer(wxVERTICAL);

    column->Add(BuildTargetRows(this, {modifyingLabel, targetText, currentStatusLabel, currentStatusText},
                                "Modifying Token:", "Please connect a token...", 300),
                0, wxTOP, 10);

    // The order fixes the selection index of the radio box: 0 keeps, 1 sets and 2 clears. The
    // first 3 below is the number of strings and must match this array; the second asks for three
    // columns, which puts the choices in one row.
    const wxString personalizationItems[] = {"Keep personalization", "Set personalization",
                                             "Clear personalization"};
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization Options", wxDefaultPosition,
                                          wxDefaultSize, 3, personalizationItems, 3, wxRA_SPECIFY_COLS);
    // A selection set from code sends no wxEVT_RADIOBOX, so an implementation class has to bring
    // dependent controls into line with this first choice itself.
    personalizationRadio->SetSelection(0);
    column->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    column->Add(BuildPersonalizationRows(this,
                                         {descriptionLabel, descriptionText, newPinLabel, newPinText,
                                          verifyPinLabel, verifyPinText, lockNotice},
                                         kMasterLockNotice, -1, true),
                0, wxEXPAND | wxTOP, 5);

    securityLevelLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(securityLevelLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    column->Add(BuildSecurityRows(this,
                                  {securityLevelLabel, securityLevelChoice, maxOfflineUsesLabel,
                                   maxOfflineUsesSpin, disableOfflineLabel, disableOfflinePicker},
                                  OfflineDate::BesideUses, true),
                0, wxEXPAND);

    groupsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(groupsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    column->Add(BuildGroupRows(this, {groupsCheckList, groupsNotice, selectAllButton, resetButton},
                               "Leave a check by every group in the list\n"
                               "that this token should be a member of.\n"
                               "\n"
                               "This token will have access to resources\n"
                               "secured by groups it is a member of.\n"
                               "\n"
                               "Group memberships for this token can be\n"
                               "modified again later by using the same\n"
                               "registered Master or GrandMaster."),
                0, wxEXPAND);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(buttonsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    topSizer->Add(column, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    // The top sizer sets no minimum height, so Fit leaves nothing to spare and this spacer ends up
    // 0 pixels high; it takes up space only if the window is made taller.
    AddSpacingRow(topSizer, -1, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0, wxRIGHT, 5);
    unlockFlashButton = new wxButton(this, wxID_ANY, "Unlock Flash");
    unlockFlashButton->SetToolTip("Unlock the flash storage on this USB token");
    buttonRow->Add(unlockFlashButton, 0, wxRIGHT, 5);
    buttonRow->AddStretchSpacer();
    // Apply has a generated identifier and not wxID_APPLY, so wxDialog does not run its own
    // validation and data transfer for it; the work is left to OnApply.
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
    // The implementation class is already destroyed at this point, so a virtual handler called now
    // would run this class's version. Removing the links here keeps late control events out of a
    // half-destroyed dialog.
    LinkEvents(LayoutEvents(this, false));
}

void ModifyToken::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(ModifyToken::OnInitDialog));
    events.Link(personalizationRadio, wxEVT_RADIOBOX,
                wxCommandEventHandler(ModifyToken::OnPersonalizationOption));
    events.Link(securityLevelChoice, wxEVT_CHOICE, wxCommandEventHandler(ModifyToken::OnSecurityLevel));
    // The spin control reports through two events: wxEVT_SPINCTRL for a changed value and
    // wxEVT_TEXT for changed text, even in the middle of typing. One change may cause both, so the
    // two handlers must cope with seeing the same value twice.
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
