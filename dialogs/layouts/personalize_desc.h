// Layout of step 3 of the personalization wizard: the owner's name, e-mail
// address and phone number.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class PersonalizeDesc : public wxDialog {
public:
    PersonalizeDesc(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~PersonalizeDesc() override;

    // The controls are children of the dialog, which destroys them with itself; they must not be
    // deleted through these pointers.
    wxStaticText* instructionText;
    wxStaticText* fullNameLabel;
    wxStaticText* emailLabel;
    wxStaticText* phoneLabel;
    wxButton* backButton;
    wxButton* finishButton;
    wxTextCtrl* fullNameEdit;
    wxTextCtrl* emailEdit;
    wxTextCtrl* phoneEdit;
    wxCheckBox* onlineStorageCheck;

    // LinkEvents passes pointers to these virtual members, so an override is reached without being
    // linked again.
    virtual void OnNameText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBack(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFinish(wxCommandEvent& event) { event.Skip(); }

private:
    // Needs no more than the forward declaration of LayoutEvents, as it takes a reference.
    void LinkEvents(LayoutEvents&& events);
};
