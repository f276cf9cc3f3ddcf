/*
 * Declares a vault properties dialog whose public pointers give access to its controls and whose
 * virtual methods receive their events. The constructor sets the pointers. The windows belong to
 * their parent windows, so they must not be deleted through these pointers, which are invalid once
 * the dialog is destroyed.
 */
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the three-page properties dialog of an encrypted vault or file share.
class VaultProperties : public wxDialog {
public:
    wxNotebook* notebook;
    wxPanel* generalPage;
    wxStaticText* nameLabel;
    wxTextCtrl* nameText;
    wxStaticText* descriptionLabel;
    wxTextCtrl* descriptionText;
    wxStaticText* identifierLabel;
    wxStaticText* identifierValue;
    wxStaticText* capacityLabel;
    wxStaticText* capacityBytesValue;
    wxStaticText* capacitySizeValue;
    wxStaticText* usedLabel;
    wxStaticText* usedBytesValue;
    wxStaticText* usedSizeValue;
    wxStaticText* freeLabel;
    wxStaticText* freeBytesValue;
    wxStaticText* freeSizeValue;
    wxStaticText* managementNote;
    wxPanel* groupSharingPage;
    wxStaticText* groupPrivilegesLabel;
    wxStaticText* groupSpacerText;
    // The constructor inserts no columns, and a report list shows no rows until it has some.
    wxListCtrl* groupList;
    wxStaticText* groupHelpText;
    wxCheckBox* takeOwnershipCheck;
    wxPanel* historyPage;
    wxListCtrl* historyList;
    wxButton* okButton;
    wxButton* cancelButton;
    wxButton* applyButton;

    VaultProperties(wxWindow* parent, const wxString& title);
    ~VaultProperties() override;

    // Receives the changes of both nameText and descriptionText; the event object tells them
    // apart.
    virtual void OnTextChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGroupListChar(wxKeyEvent& event) { event.Skip(); }
    virtual void OnGroupActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnTakeOwnership(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHistoryColumnClick(wxListEvent& event) { event.Skip(); }
    virtual void OnHistoryActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    void BuildGeneralPage();
    void BuildGroupSharingPage();
    // Runs once at construction and once at destruction. The forward declaration above is enough
    // for a reference parameter.
    void LinkEvents(LayoutEvents&& events);
};
