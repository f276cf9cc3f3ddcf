/*
 * Declares the controls and the one overridable handler of a history list dialog; the default
 * handler only skips the event, so sorting or any other reaction needs an override.
 */
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

class LayoutEvents;

// Layout of the remote management history list.
class ManageLogs : public wxDialog {
public:
    wxStaticText* logNotice;
    wxListCtrl* logList;
    wxButton* okButton;

    ManageLogs(wxWindow* parent, const wxString& title);
    ~ManageLogs() override;

    virtual void OnColumnClick(wxListEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
