#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the form that sets a token's description and PIN and locks them.
class LockPersonalize : public wxDialog {
public:
    wxStaticText* descriptionLabel;
    wxTextCtrl* descriptionText;
    wxStaticText* newPinLabel;
    wxTextCtrl* newPinText;
    wxStaticText* verifyPinLabel;
    wxTextCtrl* verifyPinText;
    wxStaticText* lockNotice;
    wxButton* okButton;
    wxButton* cancelButton;

    LockPersonalize(wxWindow* parent, const wxString& title);
    ~LockPersonalize() override;

    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
