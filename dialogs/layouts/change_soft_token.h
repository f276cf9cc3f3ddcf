// Layout of the soft-token form: user name and new PIN of a soft token that
// a server asks to create or reset, or a PIN change.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class ChangeSoftToken : public wxDialog {
public:
    ChangeSoftToken(wxWindow* parent, const wxString& title);
    ~ChangeSoftToken() override;

    wxStaticText* userNameLabel;
    wxTextCtrl* userNameEdit;
    wxStaticText* oldPinLabel;
    wxTextCtrl* oldPinEdit;
    wxStaticText* newPinLabel;
    wxTextCtrl* newPinEdit;
    wxStaticText* verifyPinLabel;
    wxTextCtrl* verifyPinEdit;
    wxButton* okButton;
    wxButton* cancelButton;

    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
