#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

// Layout of the question which flash partition of a token to unlock. It has no
// handlers: OK and Cancel end it through their stock identifiers.
class ChooseFlashUnlock : public wxDialog {
public:
    wxStaticText* promptText;
    wxButton* okButton;
    wxButton* cancelButton;
    wxChoice* partitionChoice;

    ChooseFlashUnlock(wxWindow* parent, const wxString& title);
};
