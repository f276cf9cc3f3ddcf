/*
 * Sends each box request either to a replaceable hook or to the toolkit, and keeps a caption per
 * top-level window. Both stores are function-local statics, built on first use and shared by the
 * whole process without a lock.
 */
#include "dialogs/message_box/message_box.h"

#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <map>
#include <utility>

namespace {

MessageBoxHook& CurrentHook() {
    static MessageBoxHook hook;
    return hook;
}

// Top-level window -> its boxes' caption; the entry goes with the window.
std::map<const wxWindow*, wxString>& BoxCaptions() {
    static std::map<const wxWindow*, wxString> captions;
    return captions;
}

}  // namespace

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    // An empty std::function tests false, which leads on to the real box.
    if (const MessageBoxHook& hook = CurrentHook()) return hook({message, caption, style, parent});
    return wxMessageBox(message, caption, style | wxCENTRE, parent);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    // The old hook is handed back so that a caller can put it back later.
    return std::exchange(CurrentHook(), std::move(hook));
}

void SetBoxCaption(wxWindow& window, const wxString& caption) {
    wxWindow* top = wxGetTopLevelParent(&window);
    if (top == nullptr) return;
    // second is true only for a new key, so a repeated call replaces the caption without binding
    // another destroy handler.
    if (!BoxCaptions().insert_or_assign(top, caption).second) return;
    // A child's destruction reaches the window's handlers too.
    top->Bind(wxEVT_DESTROY, [top](wxWindowDestroyEvent& event) {
        event.Skip();
        // Without this, a later window allocated at the same address would inherit the caption.
        if (event.GetEventObject() == top) BoxCaptions().erase(top);
    });
}

wxString BoxCaptionFor(const wxWindow* window) {
    const wxWindow* top = window != nullptr ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    if (top == nullptr) return {};
    auto found = BoxCaptions().find(top);
    return found != BoxCaptions().end() ? found->second : top->GetLabel();
}
