// Layout of the menu of the six Master operations.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

class LayoutEvents;

class MasterMenu : public wxDialog {
public:
    // The size is only a starting value: the constructor ends with Fit, which sets the window to
    // what its sizer needs, at least 380 by 370 pixels.
    MasterMenu(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~MasterMenu() override;

    // wx owns the controls as children of the dialog and deletes them with it, so these pointers
    // must not be deleted, or used after that.
    wxStaticText* introText;
    wxBitmapButton* registerButton;
    wxBitmapButton* duplicateButton;
    wxBitmapButton* modifyButton;
    wxStaticText* registerCaption;
    wxStaticText* duplicateCaption;
    wxStaticText* modifyCaption;
    wxBitmapButton* clearButton;
    wxBitmapButton* createGroupsButton;
    wxBitmapButton* smartCardsButton;
    wxStaticText* clearCaption;
    wxStaticText* createGroupsCaption;
    wxStaticText* smartCardsCaption;
    wxStaticText* noticeText;
    wxButton* closeButton;

    // Skipping does not close the dialog, because the picture buttons have generated identifiers
    // that wxDialog does not act on; an override that should end the menu must do so itself.
    virtual void OnRegister(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDuplicate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnModify(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClear(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCreateGroups(wxCommandEvent& event) { event.Skip(); }
    virtual void OnManageSmartCards(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
