/*
 * Builds a dialog with a prompt, a choice of two partitions and OK and Cancel, then fits and
 * centres it. No events are linked: wxDialog ends on the two stock identifiers, and the answer
 * stays in the public choice control.
 */
#include "dialogs/layouts/choose_flash_unlock.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

ChooseFlashUnlock::ChooseFlashUnlock(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(300, 120));
    auto* column = new wxBoxSizer(wxVERTICAL);
    AddSpacingRow(column, 10, 2);

    // The choice is created before the buttons so that Tab reaches it first.
    promptText = NewStaticText(this, "Select which USB token flash partition to unlock:");
    column->Add(promptText, 0, wxTOP | wxBOTTOM, 5);
    // The second item's spelling is the one users have always seen.
    const wxString partitionItems[] = {"Unlock custom startup disk space for writing.",
                                       "Unlock encrypted storage disk space for wirting."};
    // The 2 must match the array's length. The selected index tells the partitions apart, 0 for
    // startup space and 1 for encrypted storage, so the order of the items matters.
    partitionChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, partitionItems);
    // Preselects encrypted storage, so OK without a choice gives 1 and not wxNOT_FOUND.
    partitionChoice->SetSelection(1);
    column->Add(partitionChoice, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    AddSpacingRow(column, -1, 2);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxLEFT, 5);
    column->Add(buttonRow, 0, wxEXPAND | wxALL, 15);
    topSizer->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);
    // Comes after Fit, as centring depends on the final size.
    Centre(wxBOTH);
}
