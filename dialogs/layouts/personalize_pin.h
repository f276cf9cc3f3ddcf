// Layout of step 1 of the personalization wizard: the new PIN.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class PersonalizePin : public wxDialog {
public:
    PersonalizePin(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~PersonalizePin() override;

    // The dialog owns these child windows. They are public, so code that holds the page can read
    // and change them directly.
    wxStaticText* instructionText;
    wxStaticText* statusLabel;
    wxStaticText* statusText;
    wxStaticText* pinLabel;
    wxStaticText* verifyPinLabel;
    wxTextCtrl* verifyPinEdit;
    wxButton* cancelButton;
    wxButton* nextButton;
    wxTextCtrl* pinEdit;

    // Called for changes in either PIN field; the event object tells which one.
    virtual void OnPinText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPinMaxLen(wxCommandEvent& event) { event.Skip(); }
    // Next has no standard button id, so moving on is up to an override.
    virtual void OnNext(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
