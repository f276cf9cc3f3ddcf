/*
 * Declares a dialog of two key settings whose controls are public and whose events arrive at
 * virtual handlers. A derived class overrides the handlers and works on the controls directly.
 */
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the PIV card-management key and unblock key settings.
class PivAdmin : public wxDialog {
public:
    wxStaticText* keyInfoText;
    wxRadioButton* disablePivRadio;
    wxRadioButton* defaultKeyRadio;
    wxRadioButton* customKeyRadio;
    wxStaticText* keyLabel;
    wxTextCtrl* keyText;
    wxRadioButton* disablePukRadio;
    wxRadioButton* specifyPukRadio;
    wxStaticText* pukLabel;
    wxTextCtrl* pukText;
    wxStaticText* settingsNotice;
    wxButton* applyButton;
    wxButton* closeButton;

    PivAdmin(wxWindow* parent, const wxString& title, const wxSize& size);
    ~PivAdmin() override;

    // Both option handlers run for any button of their group, so an override should read the
    // buttons' values instead of assuming which one was clicked.
    virtual void OnManagementKeyOption(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUnblockKeyOption(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
