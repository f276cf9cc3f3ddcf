/*
 * Leads a user through receiving a policy: wait for a token, unlock it, connect, then ask the
 * server until the remote manager has answered. Notify runs on a one-shot timer in the window's
 * thread and picks the next step from connecting_, tokenInfo.valid and serverMessage. The slow
 * calls run in Request on the worker, which leaves its results in members that Notify reads once
 * ResultsOnThisTick lets it. A needed pass phrase loops back: OnContinue stores it and the next
 * tick asks again over the same session.
 */
#include "client/policy/policy_request_dialog.h"

#include "client/status_line.h"
#include "client/token_ui.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// What the worker's request needs of the token: the PIN and the answer.
constexpr uint8_t kPolicyRights = 5;

// The answer in policyStatus when the request itself succeeded. A value other than these two is
// treated as a failed operation.
enum PolicyStatus : uint8_t { kPolicyApplied = 0, kPassPhraseNeeded = 1 };

}  // namespace

wxPolicyRequest::wxPolicyRequest(wxWindow* parent, VaultLink* link, TokenClient* client)
    : PolicyRequestClient(parent, "Requesting Management Policy"),
      link(link),
      tokenClient(client),
      timer_(this),
      worker_([this] { Request(); }) {
    tokenInfo.valid = 0;
    EnablePassPhrase(false);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Notify(); });
    Layout();
    Fit();
    Centre(wxBOTH);
    // The first step runs from the event loop, not in the constructor. With tokenInfo.valid at 0
    // it begins by looking for a token.
    Fire(1);
}

wxPolicyRequest::~wxPolicyRequest() {
    timer_.Stop();
    // The worker is stopped before the pass phrase is wiped, because Request reads it from the
    // other thread.
    worker_.Stop();
    Platform::WipeSecret(passPhrase);
}

void wxPolicyRequest::Fire(int ms) {
    // Each shot gives one tick, so a step that has to be followed by another must arm the timer
    // again.
    timer_.StartOnce(ms);
}

void wxPolicyRequest::SetStatus(const wxString& text) {
    ReplaceStatusLine(*this, statusText, text, kStatusWidth);
}

void wxPolicyRequest::EnablePassPhrase(bool enable) {
    passwordLabel->Enable(enable);
    passwordEdit->Enable(enable);
    continueButton->Enable(enable);
}

// A null caption ends the dialog without a box, for outcomes the user has already been told of or
// that are reported elsewhere. With a caption the box shows serverMessage, so that text must not
// be cleared before this call.
void wxPolicyRequest::Finish(int code, const wchar_t* caption, long icon) {
    worker_.Close();
    if (caption != nullptr) {
        // The top level's own Show: wxDialog's would end the modal run first.
        wxTopLevelWindow::Show(false);
        ShowMessageBox(Utf8ToWide(serverMessage), caption, wxOK | icon, this);
    }
    if (IsModal()) EndModal(code);
}

void wxPolicyRequest::Notify() {
    if (!ResultsOnThisTick(worker_, *this, timer_)) return;
    // A successful connect does not return: it falls through to the empty serverMessage below and
    // starts the first request in the same tick.
    if (connecting_) {
        connecting_ = false;
        if (tokenClient->ReportError("connect to server", connectResult_) != 0) {
            Finish(wxID_CANCEL);
            return;
        }
    } else if (!tokenInfo.valid) {
        Token& token = tokenClient->token;
        token.SelectFirstOfKind(kTokenKindAny);
        TokenInfo info = token.GetInfo(kInfoDescription);
        if (!info.valid) {
            SetStatus(
                ApplyTokenTermsW(L"Please connect the USB token that you would like to have modified "
                                 L"through a remote management policy."));
            // Looks again in a second for as long as no token is found.
            Fire(1000);
            return;
        }
        tokenInfo = std::move(info);
        StartWithToken();
        return;
    }
    // An empty message means no answer is waiting. Request always leaves a text, so the tick after
    // it goes past this block to the result.
    if (serverMessage.empty()) {
        SetStatus("Waiting for the remote manager to apply settings...");
        worker_.HandOver();
        worker_.Start();
        Fire(100);
        return;
    }
    VaultClient& vault = tokenClient->vaultClient;
    // Checked first, since policyStatus means something only when the request succeeded.
    if (requestResult != 0) {
        vault.Logout();
        // A text of the server has reached the user through the message sink
        // (the result then says so); any other failure is the dispatcher's
        // to report.
        untoldFailure_ = requestResult;
        Finish(wxID_CANCEL);
    } else if (policyStatus == kPolicyApplied) {
        vault.Logout();
        Finish(wxID_OK, L"Operation Successful", wxICON_INFORMATION);
    } else if (policyStatus == kPassPhraseNeeded) {
        SetStatus(Utf8ToWide(serverMessage));
        // The session is not logged out here, unlike in the other outcomes, because the next
        // attempt uses it.
        EnablePassPhrase(true);
        ClearSecretField(*passwordEdit);
        passwordEdit->SetFocus();
    } else {
        vault.Logout();
        Finish(wxID_CANCEL, L"Operation Failed", wxICON_ERROR);
    }
    // Makes the next tick start a new request instead of reading this answer again.
    serverMessage.clear();
}

void wxPolicyRequest::StartWithToken() {
    // A token that is not personalized is not unlocked.
    if (tokenInfo.personalized && tokenClient->UnlockToken(kPolicyRights, kTokenKindAny, true) != 0) {
        Finish(wxID_CANCEL);
        return;
    }
    SetStatus("Connecting to server...");
    // The connect may take its whole timeout: off this thread, so that the
    // dialog and the windows behind it keep painting.
    connecting_ = true;
    // The flag must be set before the worker starts, since Request reads it to choose between
    // connecting and asking.
    worker_.HandOver();
    worker_.Start();
    Fire(100);
}

// Runs on the worker and touches no window. It asks again after each wait while the server reports
// that nothing has happened yet, and stops when the answer changes or Sleep returns false.
void wxPolicyRequest::Request() {
    if (connecting_) {
        connectResult_ = tokenClient->vaultClient.Connect(link->host, link->port, kConnectTimeout);
        return;
    }
    VaultClient& vault = tokenClient->vaultClient;
    TokenVaultAccess access(tokenClient->token);
    auto ask = [&] {
        return vault.RequestManagementPolicy(access, link->value, serverMessage, policyStatus, passPhrase);
    };
    requestResult = ask();
    // 18: the remote manager has not acted yet.
    while (requestResult == kErrorNoMoreFiles && worker_.Sleep(kRepeatWait)) requestResult = ask();
    // Keeps the message from being empty, which Notify would take for no answer and ask again.
    if (serverMessage.empty()) serverMessage = "There was an error.";
}

void wxPolicyRequest::OnContinue(wxCommandEvent&) {
    // Wipes the previous attempt's pass phrase before the new one replaces it. The field is then
    // disabled, so it cannot change while the server is asked.
    Platform::WipeSecret(passPhrase);
    passPhrase = SecretText(*passwordEdit).Get();
    EnablePassPhrase(false);
    Fire(1);
}

void wxPolicyRequest::OnCancel(wxCommandEvent&) {
    SetStatus("Terminating remote management session...");
    // Closes the worker but does not end the dialog here; the tick armed below carries on from
    // there. The disabled button keeps a second click from repeating this.
    worker_.Close();
    EnablePassPhrase(false);
    cancelButton->Enable(false);
    Fire(1);
}

}  // namespace Varnock
