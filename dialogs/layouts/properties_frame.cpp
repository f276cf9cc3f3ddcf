#include "dialogs/layouts/properties_frame.h"

wxPanel* NewPage(wxNotebook* notebook) {
    return new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
}

void FinishPage(wxPanel* page, wxSizer* sizer) {
    page->SetSizer(sizer);
    page->Layout();
    sizer->Fit(page);
}

wxPanel* BuildAccessHistoryPage(wxNotebook* notebook, wxListCtrl*& historyList) {
    wxPanel* page = NewPage(notebook);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    historyList =
        new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    historyList->SetToolTip("Double-click on an entry to view its session history details.");
    historyList->SetMinSize(wxSize(400, -1));
    sizer->Add(historyList, 1, wxEXPAND | wxTOP, 2);
    FinishPage(page, sizer);
    return page;
}

void LayOutPropertiesDialog(wxDialog* dialog, wxNotebook* notebook, const PropertiesButtons& buttons) {
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(410, 355));
    auto* notebookSizer = new wxBoxSizer(wxVERTICAL);
    notebookSizer->Add(notebook, 1, wxEXPAND | wxALL, 5);
    topSizer->Add(notebookSizer, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    buttons.ok = new wxButton(dialog, wxID_OK, "OK");
    buttons.ok->SetDefault();
    buttonRow->Add(buttons.ok, 0, wxALL, 5);
    buttons.cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
    buttonRow->Add(buttons.cancel, 0, wxALL, 5);
    buttons.apply = new wxButton(dialog, wxID_ANY, "Apply");
    buttons.apply->Enable(false);
    buttonRow->Add(buttons.apply, 0, wxALL, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    dialog->SetSizer(topSizer, true);
    dialog->Layout();
    topSizer->Fit(dialog);
}
