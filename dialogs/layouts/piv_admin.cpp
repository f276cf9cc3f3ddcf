/*
 * Builds the dialog for the PIV card management key and the PIN unblock key. Each key has its own
 * group of radio buttons and a hexadecimal field that starts disabled to match the option selected
 * at first. Radio changes go to one handler per group, and Apply goes to a third. The handlers
 * just skip their events at this level, so enabling the fields and writing the settings are left
 * to a derived class.
 */
#include "dialogs/layouts/piv_admin.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

PivAdmin::PivAdmin(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(498, 363));
    auto* column = new wxBoxSizer(wxVERTICAL);

    keyInfoText = NewStaticText(
        this,
        "The Card Management Key is a 3DES key that can be entered in hexadecimal (48 characters).\n"
        "The default Card Management Key is already known by some software providers and is\n"
        "automatically used when available.");
    column->Add(keyInfoText, 0, wxTOP | wxBOTTOM, 10);

    auto* keyBox = new wxStaticBoxSizer(wxVERTICAL, this, "PIV Card Management Key");
    // wxRB_GROUP starts a group that takes in the radio buttons created after it, up to the next
    // one with that flag. The order of creation therefore decides which options exclude each
    // other: these three, and later the two for the unblock key.
    disablePivRadio = new wxRadioButton(this, wxID_ANY, " Disable PIV provisioning", wxDefaultPosition,
                                        wxDefaultSize, wxRB_GROUP);
    keyBox->Add(disablePivRadio, 0, wxALL, 5);
    defaultKeyRadio =
        new wxRadioButton(this, wxID_ANY, " Enable PIV provisioning with the default Card Management Key");
    // Replaces the preselection of the group's first button. SetValue raises no radio event, so
    // the key label and field are disabled by hand below to agree with it.
    defaultKeyRadio->SetValue(true);
    keyBox->Add(defaultKeyRadio, 0, wxALL, 5);
    customKeyRadio =
        new wxRadioButton(this, wxID_ANY, " Enable PIV provisioning with a custom Card Management Key");
    keyBox->Add(customKeyRadio, 0, wxALL, 5);
    auto* keyRow = new wxBoxSizer(wxHORIZONTAL);
    keyLabel = NewStaticText(this, "Key (hex):");
    keyLabel->Enable(false);
    keyRow->Add(keyLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    keyText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(380, -1));
    // Matches the key size named in the text above: 48 hexadecimal digits are 24 bytes. A shorter
    // entry is still possible, so the length has to be checked when the key is used.
    keyText->SetMaxLength(48);
    keyText->Enable(false);
    keyRow->Add(keyText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    keyBox->Add(keyRow, 0, wxEXPAND);
    column->Add(keyBox, 0, wxEXPAND | wxBOTTOM, 10);

    auto* pukBox = new wxStaticBoxSizer(wxVERTICAL, this, "PIV PIN Unblock Key");
    auto* pukRadioRow = new wxBoxSizer(wxHORIZONTAL);
    disablePukRadio = new wxRadioButton(this, wxID_ANY, "  Disable the PIN Unblock Key   ", wxDefaultPosition,
                                        wxDefaultSize, wxRB_GROUP);
    disablePukRadio->SetValue(true);
    pukRadioRow->Add(disablePukRadio, 0, wxALL, 5);
    specifyPukRadio = new wxRadioButton(this, wxID_ANY, "  Specify the PIN Unblock Key");
    pukRadioRow->Add(specifyPukRadio, 0, wxALL, 5);
    pukBox->Add(pukRadioRow, 0);
    // The three-argument form takes the column count first: two columns with no gaps, the spacing
    // coming from the borders of the items.
    auto* pukGrid = new wxFlexGridSizer(2, 0, 0);
    pukLabel = NewStaticText(this, "Unblock Key (hex):");
    pukLabel->Enable(false);
    pukGrid->Add(pukLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // No length limit of its own: the implementation checks what was typed.
    pukText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(380, -1));
    // Agrees with the option to disable the unblock key, which is selected at first.
    pukText->Enable(false);
    pukGrid->Add(pukText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pukBox->Add(pukGrid, 0);
    column->Add(pukBox, 0, wxEXPAND | wxBOTTOM, 10);

    // The options selected above are thus fixed starting values, not a reading of the token.
    settingsNotice = NewStaticText(
        this,
        "The settings on this screen cannot be read from the USB token. Therefore, the settings\n"
        "shown may not resemble the current settings on the USB token until they have been applied.");
    column->Add(settingsNotice, 0);
    topSizer->Add(column, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(topSizer, -1, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    // wxDialog closes on wxID_CANCEL by itself, for the click and for Escape, so LinkEvents does
    // not list this button.
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(topSizer, true);
    Layout();
    // Sizes the dialog to what its content needs, so the size passed to the constructor does not
    // last.
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

PivAdmin::~PivAdmin() {
    LinkEvents(LayoutEvents(this, false));
}

// Runs with true after the controls are built and with false in the destructor, while they still
// exist.
void PivAdmin::LinkEvents(LayoutEvents&& events) {
    events.Link(disablePivRadio, wxEVT_RADIOBUTTON, wxCommandEventHandler(PivAdmin::OnManagementKeyOption));
    events.Link(defaultKeyRadio, wxEVT_RADIOBUTTON, wxCommandEventHandler(PivAdmin::OnManagementKeyOption));
    events.Link(customKeyRadio, wxEVT_RADIOBUTTON, wxCommandEventHandler(PivAdmin::OnManagementKeyOption));
    events.Link(disablePukRadio, wxEVT_RADIOBUTTON, wxCommandEventHandler(PivAdmin::OnUnblockKeyOption));
    events.Link(specifyPukRadio, wxEVT_RADIOBUTTON, wxCommandEventHandler(PivAdmin::OnUnblockKeyOption));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(PivAdmin::OnApply));
}
