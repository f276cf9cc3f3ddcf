// The question of a first start: a student, or a parent or teacher (who signs
// in with the token).
#pragma once

#include <wx/dialog.h>

class CWelcomeDlg : public wxDialog {
public:
    enum ControlId { kHeading = 1019, kText = 1020 };
    explicit CWelcomeDlg(wxWindow* parent);
};
