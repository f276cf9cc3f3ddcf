#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

class LayoutEvents;

// Layout of the details and file actions of one vault access session.
class SessionHistory : public wxDialog {
public:
    wxStaticText* tokenUsedLabel;
    wxStaticText* tokenUsedValue;
    wxStaticText* vaultLabel;
    wxStaticText* vaultValue;
    wxStaticText* privilegeLabel;
    wxStaticText* privilegeValue;
    wxStaticText* connectionTimeLabel;
    wxStaticText* connectionTimeValue;
    wxStaticText* clientVersionLabel;
    wxStaticText* clientVersionValue;
    wxStaticText* clientAddressLabel;
    wxStaticText* clientAddressValue;
    wxStaticText* tokenIdLabel;
    wxStaticText* tokenIdValue;
    wxListCtrl* actionList;
    wxButton* closeButton;

    SessionHistory(wxWindow* parent, const wxString& title);
    ~SessionHistory() override;

    virtual void OnColumnClick(wxListEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
