// Layout of the clearing of a token with a Master.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statline.h>
#include <wx/stattext.h>

// Declares the clearing dialog's controls as public pointers, for a deriving class to update, and
// its events as virtual handlers to override.
class LayoutEvents;

class ClearToken : public wxDialog {
public:
    ClearToken(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~ClearToken() override;

    wxStaticText* clearingLabel;
    wxStaticText* targetText;
    wxStaticText* currentStatusLabel;
    wxStaticText* currentStatusText;
    wxStaticText* explanationText;
    wxStaticLine* buttonsLine;
    wxButton* differentOperationButton;
    wxButton* applyButton;
    wxButton* closeButton;

    // An override that skips as well lets wxWindow's own handler move data into the controls
    // through their validators.
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnDifferentOperation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
