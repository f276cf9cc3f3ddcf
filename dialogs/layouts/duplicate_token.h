/*
 * Declares a dialog whose controls are public and whose events arrive at virtual handlers. Each
 * default handler skips its event, so the dialog can be shown without overrides and a derived
 * class replaces only the reactions it needs. The controls belong to the dialog as their parent
 * window and must not be deleted separately.
 */
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// A forward declaration is enough because LinkEvents takes only a reference; the source file
// includes the support header.
class LayoutEvents;

// Layout of the dialog in which a Master copies a registered token onto a blank one.
class DuplicateToken : public wxDialog {
public:
    wxStaticText* sourceLabel;
    wxChoice* sourceChoice;
    wxStaticText* sourceStatusLabel;
    wxStaticText* sourceStatusText;
    wxStaticText* targetLabel;
    wxChoice* targetChoice;
    wxStaticText* targetStatusLabel;
    wxStaticText* targetStatusText;
    // Selection 0 leaves personalization for later and 1 locks it.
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
    wxStaticLine* noteLine;
    wxStaticText* groupsNote;
    wxButton* differentOperationButton;
    wxButton* applyButton;
    wxButton* closeButton;

    DuplicateToken(wxWindow* parent, const wxString& title, const wxSize& size);
    ~DuplicateToken() override;

    // Sent when the dialog is about to be shown, after construction, so an override can rely on
    // every control being there.
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnSourceSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTargetSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPersonalizationOption(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSecurityLevel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMaxOfflineSpin(wxSpinEvent& event) { event.Skip(); }
    virtual void OnMaxOfflineText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDisableDateChanged(wxDateEvent& event) { event.Skip(); }
    virtual void OnDifferentOperation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnApply(wxCommandEvent& event) { event.Skip(); }

private:
    // Called with a connecting object by the constructor and a disconnecting one by the
    // destructor.
    void LinkEvents(LayoutEvents&& events);
};
