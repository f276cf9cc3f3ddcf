// Layout of the console a Master's owner keeps open while connecting tokens
// are served. Caption only: it ends through its own buttons.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

class LayoutEvents;

class RemoteMgr : public wxDialog {
public:
    RemoteMgr(wxWindow* parent, const wxString& title);
    ~RemoteMgr() override;

    wxStaticBitmap* iconBitmap;
    wxChoice* approvalChoice;
    wxButton* newPolicyButton;
    wxButton* closeButton;
    wxStaticText* statusText;

    virtual void OnNewPolicy(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClose(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
