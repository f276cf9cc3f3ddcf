// Keys typed into a dialog before it shows a field to take them (a page that
// waits for the token, a field still disabled) are kept, and land in the
// first field that takes the focus, as if typed there, and an Enter typed
// after them is pressed there once they are in; a move of the focus to
// another kind of control forgets them. The kept keys may be a PIN: they are
// wiped when written, forgotten, or when the dialog's run ends, and every
// buffer the kept keys outgrow is wiped before it is freed.
#pragma once

#include <wx/event.h>

#include <string>

class wxDialog;
class wxChildFocusEvent;

namespace DialogManners {

class TypeAhead {
public:
    // Listens to `dialog`'s keys until destroyed.
    explicit TypeAhead(wxDialog& dialog);
    ~TypeAhead();
    TypeAhead(const TypeAhead&) = delete;
    TypeAhead& operator=(const TypeAhead&) = delete;

private:
    void OnCharHook(wxKeyEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    // Adds a key, wiping the buffer it outgrows.
    void Keep(wchar_t c);
    // Writes what was kept into the focused field, when one has the focus.
    void Flush();
    void Forget();

    wxDialog& dialog_;
    std::wstring keys_;
    bool enter_ = false;  // Enter typed after the kept keys
};

}  // namespace DialogManners
