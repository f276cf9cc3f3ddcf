// The one message box of every window of the program (sign-in dialogs, token
// dialogs, main window). Going through one function lets tests script the
// answers instead of putting a box on the screen. Link tolvane_message_box.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

struct MessageBoxRequest {
    wxString message;
    wxString caption;
    long style;  // wxOK, wxOK | wxCANCEL or wxYES_NO, plus one wxICON_* flag
    wxWindow* parent;
};

// Shows a modal message box and returns the button pressed: wxYES, wxNO, wxOK
// or wxCANCEL (2, 8, 4, 16). User-interface thread only.
int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent);

// The caption of a window's own boxes, for a box that code beneath the window
// shows for it (a paste cut to a field's limit): what the window set, or else
// its title. Only `window`'s top-level window counts; none gives "".
void SetBoxCaption(wxWindow& window, const wxString& caption);
wxString BoxCaptionFor(const wxWindow* window);

// While a hook is set, every box is handed to it instead of being shown, and
// its answer is returned. Returns the hook it replaces; an empty hook restores
// the real box.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
