// Layout of the copying of group names from another Master.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

class LayoutEvents;

class SyncMasterGroups : public wxDialog {
public:
    SyncMasterGroups(wxWindow* parent, const wxString& title);
    ~SyncMasterGroups() override;

    wxStaticText* introText;
    wxStaticText* sourceLabel;
    wxStaticText* sourceText;
    wxStaticText* countLabel;
    wxStaticText* countText;
    wxButton* synchronizeButton;
    wxButton* cancelButton;

    // The linked handler reaches an override because the method is virtual. The button has no
    // standard id, so skipping its event does not close the dialog.
    virtual void OnSynchronize(wxCommandEvent& event) { event.Skip(); }

private:
    // Called by the constructor and the destructor alike.
    void LinkEvents(LayoutEvents&& events);
};
