// Layout of a Master's list of token groups.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

// Declares the group list dialog: public pointers to the controls, and virtual handlers for its
// list and buttons, which a deriving class can override.
class LayoutEvents;

class CreateGroups : public wxDialog {
public:
    CreateGroups(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~CreateGroups() override;

    wxStaticText* masterText;
    wxStaticLine* topLine;
    wxStaticText* helpText;
    wxButton* newGroupButton;
    wxButton* editGroupButton;
    wxStaticLine* buttonsLine;
    wxButton* syncNamesButton;
    wxButton* okButton;
    wxButton* cancelButton;
    wxListCtrl* groupList;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    // Skipping without a Veto accepts the new name in the list.
    virtual void OnEndLabelEdit(wxListEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnNewGroup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnEditGroup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSyncGroupNames(wxCommandEvent& event) { event.Skip(); }
    // By default OK and Cancel go on to wxDialog, which ends with their identifier; an override
    // that does not skip has to end the dialog itself.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
