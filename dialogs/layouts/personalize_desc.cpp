/*
 * Builds the page that asks for the token owner's name, e-mail address and phone number, and
 * routes its events to virtual handlers. The constructor creates the controls, places them in
 * nested sizers, fits the page and then calls LinkEvents; the destructor calls LinkEvents again
 * with the flag reversed. The handlers merely skip their events at this level, so the page's
 * behaviour comes from overrides in a derived class.
 */
#include "dialogs/layouts/personalize_desc.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/wizard_page_size.h"

PersonalizeDesc::PersonalizeDesc(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 280));

    instructionText = NewStaticText(this,
                                    "Please provide basic user information for this token.\n\n"
                                    "This information should describe the person who will be using the\n"
                                    "token. It will be used to help recover or disable this token if it is\n"
                                    "ever lost or stolen.");
    top->Add(instructionText, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxLEFT | wxRIGHT, 10);

    auto* block = new wxBoxSizer(wxVERTICAL);
    // Shares the spare height equally with the spacer after the check box, which keeps the fields
    // centred between the instructions and the buttons.
    block->AddStretchSpacer(1);
    // Zero rows lets the count follow from the items: six controls in two columns make three rows.
    // Each label has to be added just before its field, or the pairs shift.
    auto* grid = new wxFlexGridSizer(0, 2, 5, 5);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int fieldFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL;
    const wxSize editSize(250, -1);

    fullNameLabel = NewStaticText(this, "Full Name:");
    grid->Add(fullNameLabel, 0, labelFlags);
    fullNameEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize);
    fullNameEdit->SetMaxLength(64);
    grid->Add(fullNameEdit, 0, fieldFlags);

    emailLabel = NewStaticText(this, "Email Address:");
    grid->Add(emailLabel, 0, labelFlags);
    emailEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize);
    emailEdit->SetMaxLength(128);
    grid->Add(emailEdit, 0, fieldFlags);

    phoneLabel = NewStaticText(this, "Phone Number:");
    grid->Add(phoneLabel, 0, labelFlags);
    phoneEdit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, editSize);
    phoneEdit->SetMaxLength(128);
    grid->Add(phoneEdit, 0, fieldFlags);

    block->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    onlineStorageCheck =
        new wxCheckBox(this, wxID_ANY, " Get encrypted online storage after this USB token is personalized.");
    // A hidden control takes no room in the sizer, so code that shows this box also has to enable
    // it and lay the page out again.
    onlineStorageCheck->Hide();
    onlineStorageCheck->Enable(false);
    block->Add(onlineStorageCheck, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    block->AddStretchSpacer(1);
    top->Add(block, 1, wxALIGN_CENTER_HORIZONTAL);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    backButton = new wxButton(this, wxID_ANY, "< Back");
    buttonRow->Add(backButton, 0, wxRIGHT, 5);
    finishButton = new wxButton(this, wxID_ANY, "Finish");
    finishButton->SetDefault();
    // Nothing in this class enables the button later. OnNameText is told of each change to the
    // name, so an override can do it there.
    finishButton->Enable(false);
    buttonRow->Add(finishButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(top, true);
    FitWizardPage(this, top);

    // Comes last because LinkEvents reads the control pointers set above.
    LinkEvents(LayoutEvents(this, true));
}

PersonalizeDesc::~PersonalizeDesc() {
    LinkEvents(LayoutEvents(this, false));
}

void PersonalizeDesc::LinkEvents(LayoutEvents&& events) {
    events.Link(fullNameEdit, wxEVT_TEXT, wxCommandEventHandler(PersonalizeDesc::OnNameText));
    events.Link(backButton, wxEVT_BUTTON, wxCommandEventHandler(PersonalizeDesc::OnBack));
    events.Link(finishButton, wxEVT_BUTTON, wxCommandEventHandler(PersonalizeDesc::OnFinish));
}
