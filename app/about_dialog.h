// The About box of the window's menu.
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    enum ControlId { kVersionText = 1018 };
    explicit CAboutDlg(wxWindow* parent);
};
