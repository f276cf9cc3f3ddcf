#include "dialogs/manners/type_ahead.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstring>

namespace DialogManners {
namespace {

wxTextCtrl* AsField(wxWindow* window) {
    auto* field = dynamic_cast<wxTextCtrl*>(window);
    if (field == nullptr || !field->IsShownOnScreen() || !field->IsEnabled() || !field->IsEditable())
        return nullptr;
    return field;
}

bool HasField(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (AsField(child) != nullptr || HasField(child)) return true;
    }
    return false;
}

// The character a key press types into the dialog, or 0: a command key, a
// chord, or a key that the focused control uses itself (Space clicks a
// button; a list or a choice takes letters). The focus may rest on the
// dialog or a panel of it, which take no keys. The raw key is the toolkit's
// key symbol, which keeps the case that the shift state gave it.
wchar_t TypedCharacter(const wxKeyEvent& event, const wxWindow* focus, const wxDialog& dialog) {
    if (event.ControlDown() || event.AltDown() || event.MetaDown()) return 0;
    const gunichar c = gdk_keyval_to_unicode(event.GetRawKeyCode());
    if (c < 0x20 || c == 0x7F || c > 0x10FFFF) return 0;
    if (focus == nullptr || focus == &dialog || dynamic_cast<const wxPanel*>(focus) != nullptr)
        return static_cast<wchar_t>(c);
    if (dynamic_cast<const wxButton*>(focus) == nullptr || c == ' ') return 0;
    return static_cast<wchar_t>(c);
}

// Room for the keys kept before the string has to grow: a heap buffer from
// the start, so no key sits in the string object's own short storage.
constexpr size_t kKeptKeysReserve = 64;

// Overwrites a string's whole buffer, up to its capacity, and empties it.
void WipeKeys(std::wstring& keys) {
    keys.resize(keys.capacity());  // within the capacity: never allocates
    explicit_bzero(keys.data(), keys.size() * sizeof(wchar_t));
    keys.clear();
}

// The focused control's toolkit entry, when it is one.
GtkEditable* EditableOf(wxTextCtrl& field) {
    auto* widget = static_cast<GtkWidget*>(field.GetHandle());
    return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_EDITABLE(widget) : nullptr;
}

bool IsEnter(const wxKeyEvent& event) {
    if (event.ControlDown() || event.AltDown() || event.MetaDown() || event.ShiftDown()) return false;
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

// Enter in `field`, as the user's own key would land there: the field's
// default action (the dialog's default button) runs from the loop, not
// from inside the focus change that wrote the kept keys.
void PressEnterLater(wxTextCtrl* field) {
    wxWeakRef<wxTextCtrl> kept(field);
    field->CallAfter([kept] {
        wxTextCtrl* now = kept.get();
        if (now == nullptr || AsField(now) == nullptr || wxWindow::FindFocus() != now) return;
        if (auto* widget = static_cast<GtkWidget*>(now->GetHandle())) gtk_widget_activate(widget);
    });
}

}  // namespace

TypeAhead::TypeAhead(wxDialog& dialog) : dialog_(dialog) {
    keys_.reserve(kKeptKeysReserve);
    dialog_.Bind(wxEVT_CHAR_HOOK, &TypeAhead::OnCharHook, this);
    dialog_.Bind(wxEVT_CHILD_FOCUS, &TypeAhead::OnChildFocus, this);
}

TypeAhead::~TypeAhead() {
    dialog_.Unbind(wxEVT_CHAR_HOOK, &TypeAhead::OnCharHook, this);
    dialog_.Unbind(wxEVT_CHILD_FOCUS, &TypeAhead::OnChildFocus, this);
    Forget();
}

void TypeAhead::OnCharHook(wxKeyEvent& event) {
    event.Skip();
    if (HasField(&dialog_)) {
        // A field that took the focus unseen: what was kept goes before this key.
        Flush();
        return;
    }
    // Enter after kept keys ends what they typed: it is kept with them and
    // pressed once they are in the field. Keys after it were not meant for
    // that field.
    if (enter_ || (!keys_.empty() && IsEnter(event))) {
        enter_ = true;
        event.Skip(false);
        return;
    }
    const wchar_t c = TypedCharacter(event, wxWindow::FindFocus(), dialog_);
    if (c == 0) return;
    Keep(c);
    event.Skip(false);
}

void TypeAhead::Keep(wchar_t c) {
    // Growing in place would free the old buffer with the keys in it: move
    // them into a larger one and wipe the old first.
    if (keys_.size() == keys_.capacity()) {
        std::wstring larger;
        larger.reserve(std::max(kKeptKeysReserve, keys_.capacity() * 2));
        larger.assign(keys_);
        WipeKeys(keys_);
        keys_.swap(larger);
    }
    keys_.push_back(c);
}

void TypeAhead::OnChildFocus(wxChildFocusEvent& event) {
    event.Skip();
    wxWindow* focus = wxWindow::FindFocus();
    // The user moved on to a control of another kind (a tab, a list): what
    // was typed before was not meant for a field that comes later.
    if (focus != nullptr && AsField(focus) == nullptr && dynamic_cast<wxPanel*>(focus) == nullptr &&
        focus != &dialog_) {
        Forget();
        return;
    }
    Flush();
}

void TypeAhead::Flush() {
    if (keys_.empty()) return;
    wxTextCtrl* field = AsField(wxWindow::FindFocus());
    if (field == nullptr || wxGetTopLevelParent(field) != &dialog_) return;
    const bool enter = enter_;
    if (GtkEditable* editable = EditableOf(*field)) {
        // Straight into the toolkit's buffer, which wipes what it frees: no
        // wxString or conversion copy of the keys is made on the way.
        glong written = 0;
        gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(keys_.data()),
                                     static_cast<glong>(keys_.size()), nullptr, &written, nullptr);
        Forget();
        if (utf8 == nullptr) return;
        gtk_editable_delete_selection(editable);
        gint at = gtk_editable_get_position(editable);
        gtk_editable_insert_text(editable, utf8, static_cast<gint>(written), &at);
        gtk_editable_set_position(editable, at);
        explicit_bzero(utf8, static_cast<size_t>(written));
        g_free(utf8);
    } else {
        wxString text(keys_);
        Forget();
        field->WriteText(text);
        text.replace(0, text.length(), text.length(), wxUniChar(' '));
    }
    // The toolkit selects a field's text as it takes the focus; the next key
    // goes after what was kept, not over it.
    field->SetInsertionPointEnd();
    field->CallAfter([field] { field->SetInsertionPointEnd(); });
    if (enter) PressEnterLater(field);
}

void TypeAhead::Forget() {
    WipeKeys(keys_);
    enter_ = false;
}

}  // namespace DialogManners
