// Layout of the progress dialog in which a token owner receives a management
// policy, with a pass-phrase entry when the policy asks for one. Caption
// only: it ends through its own buttons.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class PolicyRequestClient : public wxDialog {
public:
    PolicyRequestClient(wxWindow* parent, const wxString& title);
    ~PolicyRequestClient() override;

    wxStaticBitmap* iconBitmap;
    wxStaticText* passwordLabel;
    wxTextCtrl* passwordEdit;
    wxButton* continueButton;
    wxButton* cancelButton;
    wxStaticText* statusText;

    virtual void OnContinue(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
