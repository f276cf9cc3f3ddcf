// Layout of the PIN change of a personalized token.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Declares a dialog whose controls are public pointers and whose events arrive in virtual
// handlers, so that a deriving class can fill in the texts and check the PINs.
class LayoutEvents;

class ChangePin : public wxDialog {
public:
    ChangePin(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~ChangePin() override;

    wxStaticText* descriptionLabel;
    wxStaticText* descriptionText;
    wxStaticText* currentPinLabel;
    wxTextCtrl* currentPinEdit;
    wxStaticText* statusLabel;
    wxStaticText* statusText;
    wxStaticText* newPinLabel;
    wxTextCtrl* newPinEdit;
    wxStaticText* verifyPinLabel;
    wxTextCtrl* verifyPinEdit;
    wxButton* okButton;
    wxButton* cancelButton;

    virtual void OnPinText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPinMaxLen(wxCommandEvent& event) { event.Skip(); }
    // Skip passes the click on to wxDialog, which validates and ends with wxID_OK; an override
    // that does not skip keeps the dialog open unless it ends it itself.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
