#include "dialogs/layouts/session_history.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

namespace {

// One label and value pair of the details grid, the value carrying its tool tip.
void AddDetail(wxWindow* parent, wxGridBagSizer* grid, int row, int column, const wxString& label,
               const wxString& tip, wxStaticText*& labelText, wxStaticText*& valueText, int width = -1) {
    labelText = NewStaticText(parent, label);
    grid->Add(labelText, wxGBPosition(row, column), wxGBSpan(1, 1),
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueText = NewStaticText(parent, "N/A", wxSize(width, -1));
    valueText->SetToolTip(tip);
    grid->Add(valueText, wxGBPosition(row, column + 1), wxGBSpan(1, 1),
              wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

}  // namespace

SessionHistory::SessionHistory(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(531, 400));
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* detailsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Session Details");
    auto* grid = new wxGridBagSizer(0, 0);
    tokenUsedLabel = NewStaticText(this, "Token Used:");
    grid->Add(tokenUsedLabel, wxGBPosition(0, 0), wxGBSpan(1, 1),
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    tokenUsedValue = NewStaticText(this, "Unknown", wxSize(340, -1));
    tokenUsedValue->SetToolTip("This is a description of the token that was used to connect to the vault.");
    grid->Add(tokenUsedValue, wxGBPosition(0, 1), wxGBSpan(1, 3), wxALIGN_CENTER_VERTICAL | wxALL, 5);
    AddDetail(this, grid, 1, 0, "Vault Accessed:", "This is the name of the vault that was accessed.",
              vaultLabel, vaultValue, 160);
    AddDetail(this, grid, 1, 2,
              "Privilege Given:", "This is what access to the vault was given to the client.\n",
              privilegeLabel, privilegeValue);
    AddDetail(this, grid, 2, 0, "Connection Time:",
              "This is the date and time that the connection to the vault was established.",
              connectionTimeLabel, connectionTimeValue);
    AddDetail(this, grid, 2, 2,
              "Client Version:", "This is the version of software that was running on the client.",
              clientVersionLabel, clientVersionValue);
    AddDetail(this, grid, 3, 0,
              "Client IP Address:", "This is the IP address that the client connection originated from.",
              clientAddressLabel, clientAddressValue);
    AddDetail(this, grid, 3, 2,
              "Token ID:", "This is the unique ID for the token that was used to connect to the vault.",
              tokenIdLabel, tokenIdValue);
    detailsBox->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 5);
    column->Add(detailsBox, 0, wxEXPAND | wxTOP, 5);

    actionList =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(495, 200), wxLC_REPORT | wxLC_SINGLE_SEL);
    column->Add(actionList, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    AddSpacingRow(column, -1, 1);
    topSizer->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    closeButton->SetDefault();
    buttonRow->Add(closeButton, 0);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

SessionHistory::~SessionHistory() {
    LinkEvents(LayoutEvents(this, false));
}

void SessionHistory::LinkEvents(LayoutEvents&& events) {
    events.Link(actionList, wxEVT_LIST_COL_CLICK, wxListEventHandler(SessionHistory::OnColumnClick));
}
