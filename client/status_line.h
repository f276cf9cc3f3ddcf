// The status line of the dialogs that wait for a token or a server.
#pragma once

#include <wx/string.h>

class wxDialog;
class wxStaticText;

namespace Varnock {

// Shows `text` in the dialog's status line, wrapped at `width` pixels, and
// fits the dialog to it; nothing happens when the line already says it (its
// wrapping breaks read as blanks).
void ReplaceStatusLine(wxDialog& dialog, wxStaticText* line, const wxString& text, int width);

// The line as shown, its wrapping breaks read as blanks.
wxString StatusLineText(const wxStaticText* line);

}  // namespace Varnock
