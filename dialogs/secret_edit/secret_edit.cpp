#include "dialogs/secret_edit/secret_edit.h"

#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <cstring>

// Wiping a wxString in place is sound only while it owns its buffer alone:
// a std::wstring of wide characters here, never a shared one.
static_assert(wxUSE_UNICODE_WCHAR && wxUSE_STL_BASED_WXSTRING, "wxString must hold a std::wstring");

namespace {

// The toolkit's own buffer of a single-line text control; null for others.
const char* EntryText(const wxTextCtrl& edit) {
    auto* widget = static_cast<GtkWidget*>(edit.GetHandle());
    if (widget == nullptr || !GTK_IS_ENTRY(widget)) return nullptr;
    return gtk_entry_get_text(GTK_ENTRY(widget));
}

}  // namespace

void WipeWxString(wxString& text) {
    text.resize(text.capacity());  // within the capacity: never allocates
    Platform::Wipe(const_cast<wxStringCharType*>(text.wx_str()), (text.length() + 1) * sizeof(wxStringCharType));
    text.clear();
}

void ClearSecretField(wxTextCtrl& edit) {
    if (edit.IsEmpty()) return;
    {
        wxEventBlocker quiet(&edit, wxEVT_TEXT);
        edit.Remove(0, -1);
    }
    edit.DiscardEdits();
}

Platform::SecureString TakeSecretUtf8(wxString& text) {
    WipeWxStringOnExit wipe(text);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    Platform::SecureString out(utf8.data(), utf8.length());
    Platform::Wipe(const_cast<char*>(utf8.data()), utf8.length());
    return out;
}

Platform::SecureString ReadSecretUtf8(const wxTextCtrl& edit) {
    if (const char* text = EntryText(edit)) return Platform::SecureString(text, std::strlen(text));
    wxString value = edit.GetValue();
    return TakeSecretUtf8(value);
}

Platform::SecureWString ReadSecretWide(const wxTextCtrl& edit) {
    if (const char* text = EntryText(edit)) {
        // One exact-size conversion (the toolkit's text is valid UTF-8),
        // wiped once copied.
        static_assert(sizeof(gunichar) == sizeof(wchar_t), "wide characters are UCS-4 here");
        glong count = 0;
        gunichar* wide = g_utf8_to_ucs4_fast(text, -1, &count);
        Platform::SecureWString out(reinterpret_cast<const wchar_t*>(wide), static_cast<size_t>(count));
        Platform::Wipe(wide, static_cast<size_t>(count) * sizeof(gunichar));
        g_free(wide);
        return out;
    }
    wxString value = edit.GetValue();
    WipeWxStringOnExit wipe(value);
    return Platform::SecureWString(value.wc_str(), value.length());
}

Platform::SecureString SecretWideToUtf8(const Platform::SecureWString& text) {
    glong written = 0;
    gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()),
                                 nullptr, &written, nullptr);
    if (utf8 == nullptr) return {};  // not Unicode text: nothing a control could hold
    Platform::SecureString out(utf8, static_cast<size_t>(written));
    Platform::Wipe(utf8, static_cast<size_t>(written));
    g_free(utf8);
    return out;
}
