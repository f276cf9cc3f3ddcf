/*
 * Declares a tabbed properties dialog as a set of public control pointers and virtual event
 * handlers that an implementation class overrides. The handler bodies here pass the event on, so
 * an event whose handler is not overridden keeps its normal wx processing. The pointers have no
 * initial value, so they may be used only once the constructor has created the controls.
 */
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the four-page properties dialog of a token or group on the management server.
class ItemProperties : public wxDialog {
public:
    wxNotebook* notebook;
    wxPanel* generalPage;
    wxStaticText* descriptionLabel;
    wxTextCtrl* descriptionText;
    wxStaticText* emailLabel;
    wxTextCtrl* emailText;
    wxStaticText* telephoneLabel;
    wxTextCtrl* telephoneText;
    wxStaticText* duplicateIdLabel;
    wxStaticText* duplicateIdValue;
    wxStaticText* blockNotice;
    wxCheckBox* blockCheck;
    wxPanel* managementPage;
    wxButton* resetButton;
    wxStaticText* resetNotice;
    wxButton* changeButton;
    wxStaticText* changeNotice;
    wxStaticLine* separatorLine;
    wxCheckListBox* groupsCheckList;
    wxStaticText* groupsNotice;
    wxPanel* duplicatesPage;
    wxStaticText* duplicatesLabel;
    wxStaticText* duplicatesSpacerText;
    wxListCtrl* duplicatesList;
    wxStaticText* duplicatesNotice;
    wxPanel* historyPage;
    wxListCtrl* historyList;
    wxButton* okButton;
    wxButton* cancelButton;
    wxButton* applyButton;

    ItemProperties(wxWindow* parent, const wxString& title);
    ~ItemProperties() override;

    virtual void OnFieldChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnChange(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGroupToggled(wxCommandEvent& event) { event.Skip(); }
    // wx does not pass mouse clicks and ordinary key presses up to the parent window as it does
    // command events, so this handler and the next hear only from a control they are connected to
    // directly.
    virtual void OnGroupListClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnDuplicatesChar(wxKeyEvent& event) { event.Skip(); }
    virtual void OnDuplicateActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnHistoryColumnClick(wxListEvent& event) { event.Skip(); }
    virtual void OnHistoryActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    void BuildGeneralPage();
    void BuildManagementPage();
    void BuildDuplicatesPage();
    // Connecting goes through the control pointers, so the controls named here must exist before
    // the call and still exist when the same list is used to disconnect.
    void LinkEvents(LayoutEvents&& events);
};
