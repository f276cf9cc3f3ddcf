#include "dialogs/message_box/message_box.h"

#include <wx/msgdlg.h>

#include <utility>

namespace {

MessageBoxHook& CurrentHook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    if (const MessageBoxHook& hook = CurrentHook()) return hook({message, caption, style, parent});
    return wxMessageBox(message, caption, style | wxCENTRE, parent);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}
