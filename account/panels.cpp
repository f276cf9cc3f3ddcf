/*
 * Fills the header and footer panels of the account dialogs and passes footer activity on to the
 * owner window. Header texts are copied into the controls once, while the panel is created, so an
 * owner changes them later through the controls themselves. The two free functions at the end
 * serve the dialogs directly and keep no state.
 */
#include "account/panels.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/message_box/open_address.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "token/text.h"

void CQuillonIdentityHeader::OnInitDialog() {
    wxWindow* text = GetControl(3239);
    Dlgkit::ScaleWindowFont(text, 1.7);
    text->SetForegroundColour(wxColour(80, 80, 80));
    Dlgkit::SetControlText(text, subtitle);
}

void CGenericHeader::OnInitDialog() {
    wxWindow* titleText = GetControl(3238);
    wxWindow* subtitleText = GetControl(3239);
    Dlgkit::ScaleWindowFont(titleText, 1.6);
    Dlgkit::ScaleWindowFont(subtitleText, 1.15);
    titleText->SetForegroundColour(wxColour(0, 51, 153));
    Dlgkit::SetControlText(titleText, title);
    Dlgkit::SetControlText(subtitleText, subtitle);
}

void CGenericFooter::OnInitDialog() {
    Dlgkit::ScaleWindowFont(GetControl(3229), 1.1);
    MoveToOwnerBottom();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        int id = event.GetId();
        if (id == 1 || id == 2 || id == 3212 || id == 3213) {
            // Posted, so the button's own handler has returned before the owner reacts, for
            // instance by closing and taking this footer with it.
            Dlgkit::PostCommand(GetParent(), id);
            return;
        }
        event.Skip();
    });
    Bind(Dlgkit::EVT_DLG_LINK, [this](Dlgkit::LinkEvent& event) {
        if (event.GetId() != 3229 || GetParent() == nullptr) {
            event.Skip();
            return;
        }
        // At once, so that the owner reads the link while it is current.
        Dlgkit::LinkEvent copy(event);
        copy.SetEventObject(event.GetEventObject());
        GetParent()->GetEventHandler()->ProcessEvent(copy);
    });
}

Platform::SecureString GetControlTextUtf8(wxWindow* dialog, int id) {
    wxWindow* control = Dlgkit::FindControl(dialog, id);
    // A missing control gives "" without moving the focus, unlike an empty one below.
    if (control == nullptr) return {};
    Platform::SecureWString text;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        text = ReadSecretWide(*edit);
    } else {
        wxString value = Dlgkit::GetControlText(control);
        WipeWxStringOnExit wipe(value);
        text.assign(value.wc_str(), value.length());
    }
    // The cut counts characters, before the conversion: 255 letters that need two bytes each still
    // give 510 bytes of UTF-8.
    if (text.size() > 255) text.resize(255);
    if (text.empty()) {
        control->SetFocus();
        return {};
    }
    return SecretWideToUtf8(text);
}

void OpenClickedLink(wxWindow* dialog, const Dlgkit::LinkEvent& link) {
    if (link.GetId() != 225 || link.Href().empty()) return;
    OpenAddressOrTell(Varnock::WideToUtf8(link.Href()), dialog);
}
