#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

class LayoutEvents;

// Layout of the choice of duplicates that receive queued management changes.
// Caption only: its buttons are the only way out.
class DuplicateSelector : public wxDialog {
public:
    wxCheckListBox* duplicateCheckList;
    wxStaticText* selectNotice;
    wxButton* okButton;
    wxButton* cancelButton;

    DuplicateSelector(wxWindow* parent, const wxString& title);
    ~DuplicateSelector() override;

    virtual void OnListClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
