/*
 * Writes a management key and a PIN unblock key to a token through the connected Master. Apply
 * builds one request from the typed or default keys, then makes sure of the Master, a target, its
 * registration and, for an unblock key, its description before it sends that request. The target
 * is held in targetClient, so SelectTarget can keep using it on a later Apply while it still
 * answers. The first check that fails shows its message and ends the attempt, with the dialog
 * still open.
 */
#include "client/certificates/piv_admin_dialog.h"

#include <wx/utils.h>

#include <optional>

#include "client/certificates/piv_key_rules.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/master/operation_request.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "token/token_result.h"

namespace Varnock {

wxPivAdmin::wxPivAdmin(wxWindow* parent, Token& master, const TokenId& target)
    : PivAdmin(parent, "PIV Card Management Settings", wxDefaultSize),
      MasterDlg(*this, master),
      shownTarget_(target) {
    // The wording is replaced before Layout and Fit, so that the window is sized to the final
    // texts.
    settingsNotice->SetLabel(ApplyTokenTermsW(settingsNotice->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxPivAdmin::OnManagementKeyOption(wxCommandEvent&) {
    // Text typed earlier stays in the disabled field; Apply goes by the radio button and does not
    // read the field unless the custom choice is set.
    const bool custom = customKeyRadio->GetValue();
    keyLabel->Enable(custom);
    keyText->Enable(custom);
}

void wxPivAdmin::OnUnblockKeyOption(wxCommandEvent&) {
    const bool specify = specifyPukRadio->GetValue();
    pukLabel->Enable(specify);
    pukText->Enable(specify);
}

int wxPivAdmin::SelectTarget() {
    Token& target = targetClient.token;
    if (target.GetInfo(kInfoBasic).valid) return kTokenOk;
    // Decides whether Masters count as targets in both loops below: with a GrandMaster they do,
    // with any other Master they are passed over.
    const bool grandMaster = masterToken->GetInfo(0).kind == kTokenKindGrandMaster;
    const std::vector<TokenListEntry> tokens = EnumerateTokens(kTokenKindAny);
    // The caller's token has first claim. A null identifier, a token no longer listed, a kind that
    // is not allowed or a failed selection all fall through to the general search.
    if (!IsNullTokenId(shownTarget_)) {
        for (const TokenListEntry& entry : tokens) {
            if (entry.id == shownTarget_ && PivTargetKindAllowed(entry.kind, grandMaster) &&
                target.SelectById(entry.id) == kTokenOk)
                return kTokenOk;
        }
    }
    // Takes the first allowed token in enumeration order; one that cannot be selected is skipped
    // instead of ending the search.
    for (const TokenListEntry& entry : tokens) {
        if (PivTargetKindAllowed(entry.kind, grandMaster) && target.SelectById(entry.id) == kTokenOk)
            return kTokenOk;
    }
    return kTokenNotFound;
}

void wxPivAdmin::OnApply(wxCommandEvent&) {
    // Held until Apply has returned, so the pause also covers the message boxes Apply shows.
    PollPause pause(*this);
    Apply();
}

void wxPivAdmin::Apply() {
    // Optional so that warn can end the busy state before its box opens. It is still empty while
    // the typed keys are checked, and the reset then does nothing.
    std::optional<Busy> busy;
    auto warn = [&](const std::wstring& caption, const std::wstring& text, long icon = wxICON_EXCLAMATION) {
        busy.reset();
        ShowMessageBox(text, caption, wxOK | icon, this);
    };
    // Leaves the refused text selected, so that the next keystroke replaces it.
    auto refuseTyped = [&](const KeyCheck& check, wxTextCtrl* field) {
        warn(check.caption, check.text);
        field->SetFocus();
        field->SelectAll();
    };

    TokenOperationRequest request;
    request.type = kOperationModify;
    // Set whatever the choices are: with neither a management key nor an unblock key chosen, both
    // stay empty and the request is still sent.
    request.pivKeysGiven = 1;
    // The remaining choice matches neither branch and leaves managementKey empty.
    if (customKeyRadio->GetValue()) {
        const SecretText typed(*keyText);
        KeyCheck check = CheckManagementKey(typed.Get());
        if (!check.ok) return refuseTyped(check, keyText);
        // The request gets its own copy of the bytes, because the check and the typed text end
        // with this block.
        request.managementKey.assign(check.key.begin(), check.key.end());
    } else if (defaultKeyRadio->GetValue()) {
        Platform::SecureBytes key;
        if (DefaultPivManagementKey(key) != kTokenOk) {
            warn(L"Writing Changes Failed", L"The default Card Management Key is not set up on this computer.");
            return;
        }
        request.managementKey.assign(key.begin(), key.end());
    }
    // Without this choice puk stays empty, which also skips the description test further down.
    if (specifyPukRadio->GetValue()) {
        const SecretText typed(*pukText);
        KeyCheck check = CheckUnblockKey(typed.Get());
        if (!check.ok) return refuseTyped(check, pukText);
        request.puk.assign(check.key.begin(), check.key.end());
    }

    busy.emplace(*this);
    // The Master comes first, since SelectTarget reads its kind and the registration test and the
    // write both go through it.
    if (!TokenWork([&] { return masterToken->GetInfo(kInfoBasic).valid; })) {
        warn(L"Master Not Found",
             L"The Master can no longer be found. Please verify that the same Master is connected and try "
             L"again.");
        return;
    }
    if (TokenWork([&] { return SelectTarget(); }) != kTokenOk) {
        warn(
            ApplyTokenTermsW(L"USB token Not Found"),
            ApplyTokenTermsW(L"A USB security token to be modified cannot be found. Please verify that a USB "
                             L"token is connected and try again."));
        return;
    }
    Token& target = targetClient.token;
    if (TokenWork([&] { return masterToken->GetRegistrationStatus(target); }) != kTokenOk) {
        warn(L"Missing Registered Master",
             ApplyTokenTermsW(L"This USB security token is not registered to the connected Master. The "
                              L"registered Master, or GrandMaster, is required in order to apply changes."));
        return;
    }
    // The description is read only when an unblock key is to be set; a management key alone can go
    // to a token without one.
    if (!request.puk.empty() &&
        TokenWork([&] { return target.GetInfo(kInfoDescription).description; }).empty()) {
        warn(ApplyTokenTermsW(L"USB token Not Personalized"),
             ApplyTokenTermsW(L"The USB security token to be modified does not have a description. The PIN "
                              L"Unblock Key can only be set on USB tokens that have a description. Please "
                              L"personalize the USB token and try again."));
        return;
    }
    // Both keys travel in this one call, and any result other than kTokenOk is shown as the same
    // failure.
    if (TokenWork([&] { return masterToken->ApplyOperation(request, target); }) != kTokenOk) {
        warn(L"Writing Changes Failed",
             ApplyTokenTermsW(L"There was an error while applying changes to the USB security token. If this "
                              L"problem persists, try using a different USB port or hub to connect the USB "
                              L"token."));
        return;
    }
    // The same helper reports success, here with the information icon; it also ends the busy state
    // before the box.
    warn(L"Changes Applied",
         ApplyTokenTermsW(L"The changes were successfully applied to the USB security token."),
         wxICON_INFORMATION);
}

}  // namespace Varnock
