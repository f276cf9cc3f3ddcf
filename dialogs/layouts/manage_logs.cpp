/*
 * Builds a dialog with a notice, a report-style list and one OK button. The list starts without
 * columns or rows, which are left to the implementation class. A click on a column header reaches
 * OnColumnClick, while OK needs no link because wxDialog itself ends the dialog for wxID_OK.
 */
#include "dialogs/layouts/manage_logs.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

ManageLogs::ManageLogs(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(620, 310));
    auto* column = new wxBoxSizer(wxVERTICAL);
    logNotice = NewStaticText(this,
                              "This log shows every remote management operation performed by any "
                              "duplicate of the connected Master:");
    column->Add(logNotice, 0, wxBOTTOM, 5);
    logList =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 220), wxLC_REPORT | wxLC_SINGLE_SEL);
    column->Add(logList, 1, wxEXPAND);
    // The column has proportion 0, so spare height goes to the spacing row below and not to the
    // list, although the list has proportion 1 inside the column.
    topSizer->Add(column, 0, wxEXPAND | wxALL, 15);

    AddSpacingRow(topSizer, -1, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

ManageLogs::~ManageLogs() {
    LinkEvents(LayoutEvents(this, false));
}

void ManageLogs::LinkEvents(LayoutEvents&& events) {
    events.Link(logList, wxEVT_LIST_COL_CLICK, wxListEventHandler(ManageLogs::OnColumnClick));
}
