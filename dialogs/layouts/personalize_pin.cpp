/*
 * Builds the page where a new token PIN is typed twice, with a status line above the two masked
 * fields. Both fields report to the same handlers, one for changed text and one for text that
 * reaches the length limit, so it is left to an override to compare them. Next starts disabled, in
 * agreement with the first status message. The constructor links the events once the controls
 * exist, and the destructor runs the same list with the opposite flag.
 */
#include "dialogs/layouts/personalize_pin.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/wizard_page_size.h"

PersonalizePin::PersonalizePin(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 280));
    auto* block = new wxBoxSizer(wxVERTICAL);

    instructionText = NewStaticText(this,
                                    "Please specify the PIN that will be required when using this token.\n\n"
                                    "The PIN can be up to eight characters long and can consist of\n"
                                    "numbers, letters, and other special characters. Try to make your\n"
                                    "PIN as long as possible and use a variety of character types.\n\n"
                                    "WARNING: Without a registered Master or GrandMaster, data\n"
                                    "locked by this token may be lost if the PIN is ever forgotten.");
    block->Add(instructionText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);
    // Together with the spacer below the grid, centres the grid in the height left under the
    // instructions.
    block->AddStretchSpacer(1);

    auto* grid = new wxFlexGridSizer(0, 2, 5, 5);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const wxSize editSize(250, -1);

    statusLabel = NewStaticText(this, "Status:");
    grid->Add(statusLabel, 0, labelFlags);
    // Asks for the same width of 250 as the two edit fields, so the second column lines up from
    // the status down to the last field.
    statusText = NewStaticText(this, "A PIN must be specified to continue.", editSize);
    grid->Add(statusText, 0, wxALIGN_CENTER_VERTICAL);

    pinLabel = NewStaticText(this, "Enter PIN:");
    grid->Add(pinLabel, 0, labelFlags);
    pinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize, wxTE_PASSWORD);
    // Typing past 64 characters raises wxEVT_TEXT_MAXLEN, which LinkEvents sends to OnPinMaxLen.
    // The verify field needs the same limit, or a long PIN could not be repeated in it.
    pinEdit->SetMaxLength(64);
    pinEdit->SetToolTip("Enter your new USB token PIN");
    grid->Add(pinEdit, 0, wxALIGN_CENTER_VERTICAL);

    verifyPinLabel = NewStaticText(this, "Verify PIN:");
    grid->Add(verifyPinLabel, 0, labelFlags);
    verifyPinEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize, wxTE_PASSWORD);
    verifyPinEdit->SetMaxLength(64);
    verifyPinEdit->SetToolTip("Verify your new USB token PIN");
    grid->Add(verifyPinEdit, 0, wxALIGN_CENTER_VERTICAL);

    block->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    block->AddStretchSpacer(1);
    top->Add(block, 1, wxALIGN_CENTER_HORIZONTAL);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    // With wxID_CANCEL, wxDialog itself handles the click and the Escape key, so the button needs
    // no entry in LinkEvents.
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxRIGHT, 5);
    nextButton = new wxButton(this, wxID_ANY, "Next >");
    nextButton->SetDefault();
    nextButton->Enable(false);
    buttonRow->Add(nextButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(top, true);
    FitWizardPage(this, top);

    LinkEvents(LayoutEvents(this, true));
}

// The controls still exist here, because wxDialog destroys its children after this body has run.
PersonalizePin::~PersonalizePin() {
    LinkEvents(LayoutEvents(this, false));
}

// A control that gets a handler belongs in this list rather than in the constructor, so that
// construction and destruction stay matched.
void PersonalizePin::LinkEvents(LayoutEvents&& events) {
    events.Link(pinEdit, wxEVT_TEXT, wxCommandEventHandler(PersonalizePin::OnPinText));
    events.Link(verifyPinEdit, wxEVT_TEXT, wxCommandEventHandler(PersonalizePin::OnPinText));
    events.Link(pinEdit, wxEVT_TEXT_MAXLEN, wxCommandEventHandler(PersonalizePin::OnPinMaxLen));
    events.Link(verifyPinEdit, wxEVT_TEXT_MAXLEN, wxCommandEventHandler(PersonalizePin::OnPinMaxLen));
    events.Link(nextButton, wxEVT_BUTTON, wxCommandEventHandler(PersonalizePin::OnNext));
}
