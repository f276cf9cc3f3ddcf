/*
 * Builds a dialog that names the token to be cleared and its status, explains what clearing does,
 * and offers Apply, Close and a way to another operation. The constructor creates the controls
 * with initial texts and links the events last; the destructor unlinks them. Apply starts disabled
 * and nothing here enables it, so a deriving class has to turn it on. The handlers of this class
 * just pass their events on.
 */
#include "dialogs/layouts/clear_token.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

ClearToken::ClearToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    // A floor for Fit: the content becomes at least 450 by 241, larger if the controls need it.
    top->SetMinSize(wxSize(450, 241));

    auto* targetBox = new wxStaticBoxSizer(wxVERTICAL, this, "Connect a token to clear");
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    clearingLabel = NewStaticText(this, "Clearing USB token:");
    grid->Add(clearingLabel, 0, wxALL, 5);
    targetText = NewStaticText(this, "Please connect a USB token...", wxSize(285, -1), 0, 285);
    grid->Add(targetText, 0, wxALL, 5);
    currentStatusLabel = NewStaticText(this, "Current Status:");
    grid->Add(currentStatusLabel, 0, wxALL, 5);
    currentStatusText = NewStaticText(this, "none", wxSize(285, -1), 0, 285);
    grid->Add(currentStatusText, 0, wxALL, 5);

    targetBox->Add(grid, 0);
    top->Add(targetBox, 0, wxEXPAND | wxALL, 15);

    explanationText = NewStaticText(
        this,
        "USB security tokens can be recycled and distributed to another user after being cleared.\n\n"
        "During the clearing process all secret data and personal information is erased\n"
        "from the USB security token's memory. The USB token will no longer be able to\n"
        "unlock any files or data that it locked in the past.");
    top->Add(explanationText, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    top->Add(buttonsLine, 0, wxEXPAND | wxALL, 15);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0);
    // Takes the spare width, so the button before it stays left and the two after it go right.
    buttonRow->AddStretchSpacer(1);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    applyButton->Enable(false);
    applyButton->SetToolTip("Clear this USB token now");
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    // The stock identifier closes the dialog with no handler; Apply has none, so by default a
    // click on it leaves the dialog open.
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

ClearToken::~ClearToken() {
    LinkEvents(LayoutEvents(this, false));
}

void ClearToken::LinkEvents(LayoutEvents&& events) {
    // Sent when the dialog is about to be shown, after the constructors have run, so an override
    // in a deriving class is reached.
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(ClearToken::OnInitDialog));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(ClearToken::OnDifferentOperation));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(ClearToken::OnApply));
}
