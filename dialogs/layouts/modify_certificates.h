/*
 * Declares the controls and handlers of the smart card dialog, whose layout code creates the
 * controls and whose implementation class supplies the behaviour. The handlers have empty defaults
 * that skip the event, so each can be overridden on its own.
 */
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

// Layout of the dialog in which a Master manages a token's built-in smart card.
class ModifyCertificates : public wxDialog {
public:
    wxStaticText* modifyingLabel;
    wxStaticText* targetText;
    wxStaticText* currentStatusLabel;
    wxStaticText* currentStatusText;
    wxStaticLine* statusLine;
    wxListBox* certificateList;
    wxStaticText* slotsNotice;
    wxButton* viewButton;
    wxButton* removeButton;
    wxStaticText* slotLabel;
    wxChoice* slotChoice;
    wxStaticText* pfxFileLabel;
    wxTextCtrl* pfxFileText;
    wxButton* browseButton;
    wxStaticText* filePasswordLabel;
    wxTextCtrl* filePasswordText;
    wxButton* importButton;
    wxStaticText* pivNotice;
    wxButton* pivSettingsButton;
    wxStaticLine* buttonsLine;
    wxButton* differentOperationButton;
    wxButton* closeButton;

    // The size does not last: the constructor's final Fit replaces it with what the sizer needs,
    // at least 464 by 442 pixels.
    ModifyCertificates(wxWindow* parent, const wxString& title, const wxSize& size);
    ~ModifyCertificates() override;

    // wx sends this event as the dialog is shown, normally after the implementation class has been
    // fully constructed, so it suits setup that needs the finished object.
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnView(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemove(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBrowse(wxCommandEvent& event) { event.Skip(); }
    virtual void OnImport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPivSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDifferentOperation(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
