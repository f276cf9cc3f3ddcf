/*
 * Moves a description and PIN between the policy's request and the dialog's fields: the
 * constructor fills the fields, OnOK checks them and writes back. The request holds UTF-8 and the
 * fields wide text, so the PIN passes through local wide copies that are wiped on scope exit.
 */
#include "client/master/lock_personalize_dialog.h"

#include "client/master/token_setting_controls.h"
#include "platform/secure_memory.h"
#include "token/text.h"

namespace Varnock {
namespace {

// The PIN fields hold a secret: their wide copies are wiped after use.
std::wstring FieldText(const wxTextCtrl* field) {
    return field->GetValue().ToStdWstring();
}

}  // namespace

wxLockPersonalize::wxLockPersonalize(wxWindow* parent, ManagementPolicy* policy)
    : LockPersonalize(parent, "Lock USB token Personalization"), lockTarget(policy) {
    const TokenOperationRequest& request = lockTarget->request;
    descriptionText->ChangeValue(Utf8ToWide(request.description));
    // Without a lock already asked for, the PIN fields are left as the layout made them; otherwise
    // both get the PIN, so that it need not be typed again.
    if (request.lockGiven) {
        std::wstring pin = Utf8ToWide(request.pin);
        Platform::WipeSecretOnExit wipe(pin);
        newPinText->ChangeValue(pin);
        verifyPinText->ChangeValue(pin);
    }
    lockNotice->SetLabel(ApplyTokenTermsW(lockNotice->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxLockPersonalize::OnOK(wxCommandEvent&) {
    if (!ValidatePersonalizationFields({this, descriptionText, newPinText, verifyPinText})) return;
    std::wstring pin = FieldText(newPinText);
    Platform::WipeSecretOnExit wipe(pin);
    TokenOperationRequest& request = lockTarget->request;
    request.lockGiven = 1;
    request.description = WideToUtf8(FieldText(descriptionText));
    // Wiped before the assignment, which could free the old buffer or leave the tail of a longer
    // PIN in it.
    Platform::WipeSecret(request.pin);
    request.pin = WideToUtf8(pin);
    EndModal(wxID_OK);
}

}  // namespace Varnock
