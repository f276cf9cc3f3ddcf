/*
 * Declares the dialog's controls as public pointers and its reactions as virtual handlers that
 * merely skip the event, so a derived class overrides just what it needs.
 */
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

class LayoutEvents;

// Layout of the dialog that divides a token's built-in flash before registering.
class CustomMassStorage : public wxDialog {
public:
    // None of these pointers has a value until the constructor creates its control. The dialog, as
    // parent, deletes the controls, so nobody else may.
    wxStaticText* startupDiskLabel;
    wxStaticText* encryptedFlashLabel;
    wxStaticText* spaceAllocationLabel;
    wxButton* okButton;
    wxButton* cancelButton;
    wxChoice* startupDiskChoice;
    wxChoice* encryptedFlashChoice;
    wxSlider* spaceAllocationSlider;

    CustomMassStorage(wxWindow* parent, const wxString& title);
    ~CustomMassStorage() override;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnDiskChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAllocationScroll(wxScrollEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
