#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the management policy editor. Neither OK nor Cancel carries a stock
// identifier: the editor decides when it ends.
class PolicyProperties : public wxDialog {
public:
    wxStaticText* policyNameLabel;
    wxStaticText* purposeLabel;
    wxChoice* purposeChoice;
    wxStaticText* personalizationLabel;
    wxChoice* personalizationChoice;
    wxButton* settingsButton;
    wxStaticText* duplicateIdLabel;
    wxTextCtrl* duplicateIdText;
    wxStaticText* duplicateIdHint;
    wxStaticText* passPhraseLabel;
    wxTextCtrl* passPhraseText;
    wxStaticText* maxUsesLabel;
    wxSpinCtrl* maxUsesSpin;
    wxStaticText* usableUntilLabel;
    wxDatePickerCtrl* usableUntilPicker;
    wxCheckListBox* groupsCheckList;
    wxStaticText* groupsNotice;
    wxButton* sendEmailButton;
    wxButton* copyLinkButton;
    wxButton* okButton;
    wxButton* cancelButton;
    wxTextCtrl* policyNameText;

    PolicyProperties(wxWindow* parent, const wxString& title);
    ~PolicyProperties() override;

    virtual void OnFieldText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPurposeSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPersonalizationSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMaxUsesSpin(wxSpinEvent& event) { event.Skip(); }
    virtual void OnUsableUntilChanged(wxDateEvent& event) { event.Skip(); }
    virtual void OnGroupToggled(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGroupListClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnSendPolicyEmail(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCopyPolicyLink(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
