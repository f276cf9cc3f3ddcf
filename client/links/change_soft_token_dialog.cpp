/*
 * Carries a server's soft-token request from the link value to the vault client.
 * HandleRemoteRequest parses the value, looks its identifier up among the soft tokens stored for
 * that host and port, and so settles between create and reset. It takes the user's consent before
 * the form appears, then runs the form modally. OnOK is the form's gate: it ends the modal loop
 * with wxID_OK only when the entries pass, so what HandleRemoteRequest reads afterwards has been
 * checked. Connection and creation then run under the session lock, and the outcome is shown over
 * the dialog's parent.
 */
#include "client/links/change_soft_token_dialog.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "dialogs/dlgkit/worker.h"
#include "account/token_client.h"
#include "client/busy_cursor.h"
#include "client/secret_text.h"
#include "client/links/soft_token_form.h"
#include "client/links/soft_token_value.h"
#include "dialogs/message_box/message_box.h"
#include "token/handle/state_lock.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr int kConnectTimeoutMs = 10000;

}  // namespace

wxChangeSoftToken::wxChangeSoftToken(wxWindow* parent, TokenClient* tokenClient_)
    : ChangeSoftToken(parent, "Change Soft-Token PIN"), tokenClient(tokenClient_) {
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

int wxChangeSoftToken::HandleRemoteRequest(const VaultLink& link) {
    const SoftTokenRequest request = ParseSoftTokenValue(link.value);
    if (request.result != 0) return request.result;

    // The dialog is not shown yet: its questions go over its parent.
    wxWindow* boxParent = GetParent();
    VaultClient& vault = tokenClient->vaultClient;
    const std::vector<SoftTokenListEntry> stored = vault.ListSoftTokens(link.host, link.port);
    // Points into `stored`, which is const and lives until the method returns, so the pointer
    // stays valid. Null means the identifier is not stored for this server.
    const SoftTokenListEntry* existing = nullptr;
    for (const SoftTokenListEntry& entry : stored) {
        if (entry.token_id == request.id) {
            existing = &entry;
            break;
        }
    }

    bool reset;
    if (existing != nullptr) {
        // A mode that requires creation or reset must agree with the store. Under any other mode
        // the store decides: a stored identifier means reset, an unknown one means create.
        if (request.mode == kSoftTokenCreateRequired) {
            ShowMessageBox(
                "A remote server is attempting to create a Soft-Token that already exists on this "
                "computer. The operation cannot be completed.",
                "Soft-Token Already Exists", wxOK | wxICON_EXCLAMATION, boxParent);
            return kCancelledByUser;
        }
        const std::wstring question = L"A remote server is attempting to reset the PIN for the '" +
                                      Utf8ToWide(existing->account) +
                                      L"' Soft-Token on this computer. Would you like to continue?";
        if (ShowMessageBox(question, "Resetting Soft-Token PIN", wxYES_NO | wxICON_INFORMATION, boxParent) !=
            wxYES)
            return kCancelledByUser;
        // ChangeValue sets the text without sending a text event, which SetValue would do.
        userNameEdit->ChangeValue(Utf8ToWide(existing->account));
        SetTitle("Reset Soft-Token");
        reset = true;
    } else {
        if (request.mode == kSoftTokenResetRequired) {
            ShowMessageBox(
                "A remote server is attempting to reset a Soft-Token that does not exist on this "
                "computer. Please run this operation again from the device which already has the "
                "Soft-Token.",
                "Soft-Token Not Found", wxOK | wxICON_EXCLAMATION, boxParent);
            return kCancelledByUser;
        }
        if (ShowMessageBox(
                "A remote server is attempting to create a new Soft-Token on this computer. Would you "
                "like to continue?",
                "Creating Soft-Token", wxYES_NO | wxICON_INFORMATION, boxParent) != wxYES)
            return kCancelledByUser;
        SetTitle("Create Soft-Token");
        reset = false;
    }

    // Neither flow asks for the old PIN, not even a reset: the new soft token replaces the old one
    // at the server.
    oldPinLabel->Hide();
    oldPinEdit->Hide();
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    // The form loses a row: its size comes afresh from the sizer.
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    Layout();
    Centre(wxBOTH);
    // In a reset the user name is already filled in, so typing starts at the PIN.
    if (reset) newPinEdit->SetFocus();
    const int ended = ShowModal();
    // The PIN leaves the edits once it has been read.
    const SecretText pin(*newPinEdit);
    // Cleared before the modal result is looked at, so that a cancelled form is emptied as well.
    newPinEdit->Clear();
    verifyPinEdit->Clear();
    if (ended != wxID_OK) return kCancelledByUser;

    BusyCursorScope busy;
    // Copied out of the control first: the work below uses this copy and `pin`, and touches no
    // window.
    const std::string userName = WideToUtf8(userNameEdit->GetValue().ToStdWstring());
    // The server's answer may take seconds: the windows keep painting.
    const int rc = Dlgkit::RunWhileBusy([&] {
        // One lock covers both calls, so nobody else who takes the session lock can come between
        // connecting and creating. The creation is skipped when the connection fails, and the
        // connection's code is returned.
        StateLockGuard guard(vault.SessionLock());
        int result = vault.ConnectUnlocked(link.host, link.port, kConnectTimeoutMs);
        if (result == 0)
            result = vault.CreateSoftToken(link.host, link.port, request.id, request.counter, userName, pin.Get(),
                                           "", reset);
        return result;
    });
    busy.End();
    if (rc == kErrorOutcomeUnknown) {
        // Neither success nor failure: both PINs are kept until a sign-in settles it.
        if (reset)
            ShowMessageBox("The server did not confirm the new Soft-Token PIN. Both the old and the new PIN are "
                           "kept until the next sign-in: sign in with the new PIN, and if it is refused, with the "
                           "old one.",
                           "Soft-Token Changed", wxOK | wxICON_WARNING, boxParent);
        else
            ShowMessageBox("The server did not confirm the new Soft-Token. It is kept on this computer, and the "
                           "next sign-in settles whether the server has it.",
                           "Soft-Token Created", wxOK | wxICON_WARNING, boxParent);
        // The user has just been told, so this returns the code for an outcome already shown.
        // ProcessUserLink then does not report it a second time.
        return kCancelledByUser;
    }
    // Nothing is shown here for other failures: the raw code goes up, and UntoldLinkFailure
    // supplies the wording for the report.
    if (rc != 0) return rc;

    if (reset)
        ShowMessageBox("The Soft-Token PIN was successfully updated.", "Soft-Token Changed",
                       wxOK | wxICON_INFORMATION, boxParent);
    else
        ShowMessageBox("A new Soft-Token was successfully created on this computer.", "Soft-Token Created",
                       wxOK | wxICON_INFORMATION, boxParent);
    return 0;
}

void wxChangeSoftToken::OnOK(wxCommandEvent&) {
    SoftTokenFormVerdict verdict;
    {
        // The inner block ends the life of both PIN copies before a message box waits for the
        // user. Only the verdict outlives it.
        const SecretText newPin(*newPinEdit);
        const SecretText verifyPin(*verifyPinEdit);
        verdict = CheckSoftTokenForm(userNameEdit->GetValue().ToStdWstring(), newPin.Get(), verifyPin.Get());
    }
    // The three field cases below each set this, and kNone returns before it is used.
    wxTextCtrl* field = nullptr;
    switch (verdict.field) {
        case SoftTokenField::kNone:
            EndModal(wxID_OK);
            return;
        case SoftTokenField::kUserName:
            field = userNameEdit;
            break;
        case SoftTokenField::kNewPin:
            field = newPinEdit;
            break;
        case SoftTokenField::kVerifyPin:
            field = verifyPinEdit;
            break;
    }
    // The form is on screen by now, so the box goes over it and not over the parent. Focus moves
    // only after the box closes, to the entry that has to be corrected.
    ShowMessageBox(verdict.message, verdict.caption, wxOK | wxICON_EXCLAMATION, this);
    field->SetFocus();
    if (verdict.selectText) field->SelectAll();
}

}  // namespace Varnock
