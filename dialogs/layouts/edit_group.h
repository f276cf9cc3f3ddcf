// Layout of one token group's name and verification requirement.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// The control pointers are set by the constructor and stay valid for as long as the dialog, which
// deletes the controls itself.
class EditGroup : public wxDialog {
public:
    EditGroup(wxWindow* parent, const wxString& title);
    ~EditGroup() override;

    wxStaticText* groupIdLabel;
    wxStaticText* groupIdText;
    wxStaticText* groupNameLabel;
    wxTextCtrl* groupNameEdit;
    wxStaticText* verificationLabel;
    wxChoice* verificationChoice;
    wxStaticText* noticeText;
    wxButton* okButton;
    wxButton* cancelButton;

    // The default only skips the event; an override has to read the fields and end the dialog.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
