// What the vault and item properties dialogs share: notebook pages, the
// "Access History" page, and the frame of notebook over OK, Cancel and Apply.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

// A page panel of `notebook` (tab traversal); its controls are its children.
wxPanel* NewPage(wxNotebook* notebook);
// Gives `page` its sizer and fits it.
void FinishPage(wxPanel* page, wxSizer* sizer);

// The "Access History" page: one single-selection report list.
wxPanel* BuildAccessHistoryPage(wxNotebook* notebook, wxListCtrl*& historyList);

struct PropertiesButtons {
    wxButton*& ok;
    wxButton*& cancel;
    wxButton*& apply;
};
// Lays the dialog out as the notebook over a row of the stock OK (the default)
// and Cancel buttons and an Apply button that starts disabled, all created here
// after the pages, then fits the dialog.
void LayOutPropertiesDialog(wxDialog* dialog, wxNotebook* notebook, const PropertiesButtons& buttons);
