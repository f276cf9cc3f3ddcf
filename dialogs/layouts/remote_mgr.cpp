#include "dialogs/layouts/remote_mgr.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_images.h"
#include "dialogs/layouts/layout_support.h"

RemoteMgr::RemoteMgr(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(470, 106));

    AddSpacingRow(top, 10, 1);

    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    iconBitmap = new wxStaticBitmap(this, wxID_ANY, wxBitmap(RemoteManagementXpm));
    statusRow->Add(iconBitmap, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    statusText = NewStaticText(this, "Connecting to server...");
    statusRow->Add(statusText, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 10);
    top->Add(statusRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(top, 10, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    const wxString approvals[] = {" Manually approve all management operations",
                                  " Manually approve use of management policies",
                                  " Automatically process all management requests"};
    approvalChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, approvals);
    approvalChoice->SetSelection(1);
    buttonRow->Add(approvalChoice, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    buttonRow->AddStretchSpacer(1);
    newPolicyButton = new wxButton(this, wxID_ANY, "New Policy");
    newPolicyButton->SetToolTip("Create a new managmenet policy");
    buttonRow->Add(newPolicyButton, 0, wxLEFT | wxRIGHT, 5);
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

RemoteMgr::~RemoteMgr() {
    LinkEvents(LayoutEvents(this, false));
}

void RemoteMgr::LinkEvents(LayoutEvents&& events) {
    events.Link(newPolicyButton, wxEVT_BUTTON, wxCommandEventHandler(RemoteMgr::OnNewPolicy));
    events.Link(closeButton, wxEVT_BUTTON, wxCommandEventHandler(RemoteMgr::OnClose));
}
