/*
 * Builds a small form with personalization rows above an OK and Cancel row, then sizes the window
 * to fit them. The constructor creates the controls first and links the events last, and the
 * destructor removes the same links while the controls still exist. OK goes through OnOK, which an
 * implementation class overrides; Cancel is left to wxDialog.
 */
#include "dialogs/layouts/lock_personalize.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/token_form_rows.h"

LockPersonalize::LockPersonalize(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(420, 155));
    // This spacer and the one below the rows share the free height 2 to 1: if 60 pixels are left
    // for both, 40 go above the rows and 20 below.
    AddSpacingRow(topSizer, 10, 2);

    // No other line of this class sets the seven members named here, so nothing may use them
    // before this call.
    auto* grid = BuildPersonalizationRows(this,
                                          {descriptionLabel, descriptionText, newPinLabel, newPinText,
                                           verifyPinLabel, verifyPinText, lockNotice},
                                          "Personalizing this USB token here will lock\n"
                                          "the description and group membership\n"
                                          "so they cannot be changed by the user.",
                                          308, true);
    topSizer->Add(grid, 0, wxLEFT | wxRIGHT, 15);

    AddSpacingRow(topSizer, 10, 1);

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
