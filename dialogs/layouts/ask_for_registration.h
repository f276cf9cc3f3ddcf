// Layout of the question asked before an unregistered token is personalized.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

// Declares the dialog's controls as public pointers and its answers as virtual handlers, for a
// deriving class to fill in and override.
class LayoutEvents;

class AskForRegistration : public wxDialog {
public:
    AskForRegistration(wxWindow* parent, const wxString& title);
    ~AskForRegistration() override;

    // The dialog owns the controls as their parent window and destroys them with itself; do not
    // delete them through these pointers.
    wxStaticBitmap* tokenBitmap;
    wxStaticText* noticeText;
    wxButton* registerOnlineButton;
    wxButton* haveMasterButton;
    wxButton* noMasterButton;
    wxButton* askLaterButton;

    virtual void OnRegisterOnline(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHaveMaster(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNoMaster(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
