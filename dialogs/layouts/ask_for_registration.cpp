/*
 * Builds a dialog with an icon and a notice above a right-aligned row of four buttons. The
 * constructor creates the controls, sizes the window round them and links three of the buttons to
 * virtual handlers; the destructor runs the same list again to unlink them. The fourth button
 * needs no link, because wxDialog itself ends on its identifier.
 */
#include "dialogs/layouts/ask_for_registration.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_images.h"
#include "dialogs/layouts/layout_support.h"

AskForRegistration::AskForRegistration(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(510, 150));

    auto* noticeRow = new wxBoxSizer(wxHORIZONTAL);
    tokenBitmap = new wxStaticBitmap(this, wxID_ANY, wxBitmap(ModifyOperationXpm));
    noticeRow->Add(tokenBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    noticeText = NewStaticText(this, "This USB token is not registered.", wxSize(400, -1));
    noticeRow->Add(noticeText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    top->Add(noticeRow, 1, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    registerOnlineButton = new wxButton(this, wxID_ANY, "Register Online");
    registerOnlineButton->SetDefault();
    buttonRow->Add(registerOnlineButton, 0, wxRIGHT, 5);
    haveMasterButton = new wxButton(this, wxID_ANY, "I have a Master");
    buttonRow->Add(haveMasterButton, 0, wxRIGHT, 5);
    noMasterButton = new wxButton(this, wxID_ANY, "No Master");
    buttonRow->Add(noMasterButton, 0, wxRIGHT, 5);
    // wxID_CANCEL lets wxDialog end with that result, also on Escape; the other three buttons have
    // no stock identifier, so by default they close nothing.
    askLaterButton = new wxButton(this, wxID_CANCEL, "Ask Me Later");
    buttonRow->Add(askLaterButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    // Comes last, since the list reads the button pointers set above.
    LinkEvents(LayoutEvents(this, true));
}

AskForRegistration::~AskForRegistration() {
    LinkEvents(LayoutEvents(this, false));
}

void AskForRegistration::LinkEvents(LayoutEvents&& events) {
    events.Link(registerOnlineButton, wxEVT_BUTTON,
                wxCommandEventHandler(AskForRegistration::OnRegisterOnline));
    events.Link(haveMasterButton, wxEVT_BUTTON, wxCommandEventHandler(AskForRegistration::OnHaveMaster));
    events.Link(noMasterButton, wxEVT_BUTTON, wxCommandEventHandler(AskForRegistration::OnNoMaster));
}
