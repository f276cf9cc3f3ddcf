/*
 * Compares new text with the shown line after turning its breaks into blanks, so a repeated status
 * causes no rewrapping, refitting or repainting of the dialog.
 */
#include "client/status_line.h"

#include <wx/dialog.h>
#include <wx/stattext.h>

#include "client/master/master_dialog.h"

namespace Varnock {

wxString StatusLineText(const wxStaticText* line) {
    wxString shown = line->GetLabelText();
    shown.Replace("\n", " ");
    return shown;
}

void ReplaceStatusLine(wxDialog& dialog, wxStaticText* line, const wxString& text, int width) {
    if (StatusLineText(line) == text) return;
    RewrapText(line, text, width);
    FitToShownRows(dialog);
    dialog.Update();
}

}  // namespace Varnock
