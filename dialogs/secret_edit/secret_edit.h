// Secrets typed into text controls (PINs, pass phrases, passwords, security
// answers): read without leaving a copy behind in freed memory, and any
// wxString that held one overwritten before it is emptied or freed. Every
// window of the program reads its secret fields through these. Link
// tolvane_secret_edit.
#pragma once

#include <wx/string.h>


#include "platform/secure_memory.h"

class wxTextCtrl;

// Overwrites the whole buffer of `text` and empties it. The buffer is taken
// at its capacity, so the characters an earlier, longer value left past the
// end are overwritten too.
void WipeWxString(wxString& text);

// Wipes a wxString when the scope ends.
class WipeWxStringOnExit {
public:
    explicit WipeWxStringOnExit(wxString& text) : text_(text) {}
    ~WipeWxStringOnExit() { WipeWxString(text_); }
    WipeWxStringOnExit(const WipeWxStringOnExit&) = delete;
    WipeWxStringOnExit& operator=(const WipeWxStringOnExit&) = delete;

private:
    wxString& text_;
};

// A text control's text as UTF-8, or as wide text. A single-line control's
// text is copied straight from its toolkit buffer (which the toolkit wipes
// itself when the text changes); no wxString copy is made.
Platform::SecureString ReadSecretUtf8(const wxTextCtrl& edit);
Platform::SecureWString ReadSecretWide(const wxTextCtrl& edit);

// Empties a secret field, as ChangeValue("") would (no text event, not
// marked modified), without the copy of the old text that ChangeValue
// takes to compare: the toolkit deletes the text in its own buffer.
void ClearSecretField(wxTextCtrl& edit);

// Converts a text already read (a combo box's) to UTF-8 and wipes `text`.
Platform::SecureString TakeSecretUtf8(wxString& text);
// Wide secret text as UTF-8, with no unwiped copy on the way.
Platform::SecureString SecretWideToUtf8(const Platform::SecureWString& text);
