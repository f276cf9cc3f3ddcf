#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the dialog in which a Master registers a blank token.
class RegisterToken : public wxDialog {
public:
    wxStaticText* registeringLabel;
    wxStaticText* targetText;
    wxStaticText* currentStatusLabel;
    wxStaticText* currentStatusText;
    wxRadioBox* personalizationRadio;
    wxStaticText* descriptionLabel;
    wxTextCtrl* descriptionText;
    wxStaticText* newPinLabel;
    wxTextCtrl* newPinText;
    wxStaticText* verifyPinLabel;
    wxTextCtrl* verifyPinText;
    wxStaticText* lockNotice;
    wxStaticLine* securityLevelLine;
    wxStaticText* securityLevelLabel;
    wxChoice* securityLevelChoice;
    wxStaticText* maxOfflineUsesLabel;
    wxSpinCtrl* maxOfflineUsesSpin;
    wxStaticText* disableOfflineLabel;
    wxDatePickerCtrl* disableOfflinePicker;
    wxStaticLine* groupsLine;
    wxCheckListBox* groupsCheckList;
    wxStaticText* groupsNotice;
    wxButton* selectAllButton;
    wxButton* resetButton;
    wxStaticLine* buttonsLine;
    wxButton* differentOperationButton;
    wxButton* massStorageButton;
    wxButton* applyButton;
    wxButton* closeButton;

    RegisterToken(wxWindow* parent, const wxString& title, const wxSize& size);
    ~RegisterToken() override;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnPersonalizationOption(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSecurityLevel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMaxOfflineSpin(wxSpinEvent& event) { event.Skip(); }
    virtual void OnMaxOfflineText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDisableDateChanged(wxDateEvent& event) { event.Skip(); }
    virtual void OnGroupListClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnSelectAll(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDifferentOperation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMassStorage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
