/*
 * Shows a server's text to the user, from whichever thread it arrives on. Calls off the main
 * thread are queued to it and return without waiting. On the main thread, text without an anchor
 * tag goes to an ordinary message box, and text with one goes to CCustomMessageDlg, which sizes
 * itself to the text and closes when a link is opened.
 */
#include "account/server_message.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/strings.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/message_box/open_address.h"
#include "token/text.h"

namespace {

// Compares addresses only and never reads through window, so it can be asked about a window that
// has since been destroyed. A null window matches nothing.
bool Contains(const wxWindow* root, const wxWindow* window) {
    if (root == window) return true;
    for (const wxWindow* child : root->GetChildren())
        if (Contains(child, window)) return true;
    return false;
}

// Whether `window` is still one of the program's windows.
bool IsLiveWindow(const wxWindow* window) {
    for (const wxWindow* top : wxTopLevelWindows)
        if (Contains(top, window)) return true;
    return false;
}

}  // namespace

// Estimates 16 units for each started run of 50 characters and for each line break, and at least
// 48. With 120 shown characters and two breaks this is 16 * 3 + 32 = 80. A tag without a closing
// ">" ends the search and counts in full.
int LinkDialogTextHeight(std::wstring_view text) {
    // The shown length: opening anchor tags do not count (their closing ">"
    // and everything after a tag does).
    long long shown = static_cast<long long>(text.size());
    size_t from = 0;
    for (;;) {
        size_t open = text.find(L"<a ", from);
        if (open == std::wstring_view::npos) break;
        size_t close = text.find(L'>', open);
        if (close == std::wstring_view::npos) break;
        shown -= static_cast<long long>(close - open);
        from = close;
    }
    long long lineBreaks = 0;
    for (wchar_t c : text)
        if (c == L'\n') ++lineBreaks;
    long long height = 16 * (shown / 50 + 1) + 16 * lineBreaks;
    return static_cast<int>(std::max(48LL, height));
}

void CCustomMessageDlg::OnInitDialog() {
    SetTitle(LoadFormattedString(3100));
    int textHeight = LinkDialogTextHeight(text_);
    wxWindow* picture =
        Dlgkit::CreateDialogControl(this, 201, Dlgkit::kControlBitmap, wxEmptyString, 0, 236, 21);
    auto* link = static_cast<Dlgkit::LinkControl*>(
        Dlgkit::CreateDialogControl(this, 202, Dlgkit::kControlLink, wxEmptyString, 0, 304, textHeight));
    Dlgkit::ScaleWindowFont(link, 1.099);

    footer_.CreatePanel(this);
    footer_.Show();
    wxWindow* ok = footer_.GetControl(1);
    wxWindow* cancel = footer_.GetControl(2);
    cancel->Hide();
    // OK takes the place of the hidden Cancel button, so no gap remains beside it.
    ok->Move(cancel->GetPosition().x, ok->GetPosition().y);
    ok->Show();

    Dlgkit::SetControlBitmap(picture, 3221);
    Dlgkit::PlaceControl(picture, 25, 25);
    Dlgkit::PlaceControl(link, 90, 30);
    Dlgkit::SetControlText(link, text_);
    // The estimate counts characters; a wider font may need more lines.
    int needed = Dlgkit::UnscaleY(link->TextHeightFor(link->GetSize().GetWidth()));
    // Only a larger need changes the height; a generous estimate stays as it is.
    if (needed > textHeight) {
        textHeight = needed;
        link->SetSize(link->GetSize().GetWidth(), Dlgkit::ScaleY(textHeight));
    }
    SetWindowHeight(textHeight + 137);
    // The footer places itself by the owner's bottom edge, so this has to follow the final height.
    footer_.MoveToOwnerBottom();
    CentreOverOwner();
    ok->SetFocus();
}

void CCustomMessageDlg::OnLinkClick(const Dlgkit::LinkEvent& link) {
    if (link.Href().empty()) return;
    // A failure is told over the dialog, which closes all the same.
    OpenAddressOrTell(Varnock::WideToUtf8(link.Href()), this);
    EndDialog(2);
}

void ShowServerMessage(wxWindow* owner, const char* text, int warning) {
    // Copied before the thread check: the caller's buffer may be gone when the queued call runs. A
    // null text becomes an empty one.
    std::string utf8 = text != nullptr ? text : "";
    if (!wxIsMainThread()) {
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (app == nullptr) return;
        // The owner may be closed before this runs, so it is checked on the main thread, just
        // before use; if it is gone, the message appears without an owner.
        app->CallAfter([owner, utf8, warning] {
            ShowServerMessage(IsLiveWindow(owner) ? owner : nullptr, utf8.c_str(), warning);
        });
        return;
    }
    if (utf8.find("<a ") == std::string::npos) {
        ShowMessageBox(Varnock::Utf8ToWide(utf8), LoadFormattedString(3100),
                       wxOK | (warning != 0 ? wxICON_WARNING : wxICON_INFORMATION), owner);
        return;
    }
    CCustomMessageDlg dialog(Varnock::Utf8ToWide(utf8));
    dialog.DoModal(owner);
}

// The pointer must have been a wxWindow* when it was turned into void*, because the cast back does
// not adjust it from another class. A status other than 0 selects the warning icon of the ordinary
// box.
void ShowServerMessageSink(void* owner, const char* text, uint32_t status) {
    ShowServerMessage(static_cast<wxWindow*>(owner), text, static_cast<int>(status));
}
