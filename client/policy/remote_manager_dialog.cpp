/*
 * Runs a loop between a one-shot timer on the user-interface thread and a worker. Notify reads the
 * results of the last pass, asks the owner if needed and hands over the next pass; Process carries
 * it out, either connecting or dealing with requests. The request, result and connect fields are
 * shared without a lock, so the interface side may touch them only between a finished pass and the
 * next HandOver. A timeout or lost connection leads through Reconnect before requests go on.
 */
#include "client/policy/remote_manager_dialog.h"

#include "client/policy/remote_management_texts.h"
#include "client/status_line.h"
#include "client/token_ui.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"

namespace Varnock {

wxRemoteManager::wxRemoteManager(wxWindow* parent, TokenClient* client, const std::string& host, int port)
    : RemoteMgr(parent, "Remote USB token Management"),
      tokenClient(client),
      serverHost(host),
      serverPort(port),
      lastResult(kErrorTimeout),  // the first tick connects and logs in
      workerAccess_(client->token),
      timer_(this),
      worker_([this] { Process(); }) {
    approvalChoice->SetSelection(kApprovePolicies);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Notify(); });
    Layout();
    Fit();
    Centre(wxBOTH);
    worker_.Start();
    Fire(100);
}

wxRemoteManager::~wxRemoteManager() {
    // The timer goes first, so that no tick can hand over another pass while the worker is being
    // stopped.
    timer_.Stop();
    worker_.Stop();
}

void wxRemoteManager::Fire(int ms) {
    timer_.StartOnce(ms);
}

void wxRemoteManager::SetStatus(const wxString& text) {
    ReplaceStatusLine(*this, statusText, text, kStatusWidth);
}

void wxRemoteManager::Process() {
    if (connecting_) {
        connectResult_ = ConnectAndLogIn();
        return;
    }
    VaultClient& vault = tokenClient->vaultClient;
    // pendingRequest works both ways: a valid one left by Notify is the request to apply, an
    // invalid one asks for the next.
    lastResult = vault.ProcessManagementRequests(workerAccess_, pendingRequest, true);
    // 18: no token is waiting yet.
    while (lastResult == kErrorNoMoreFiles && worker_.Sleep(kRepeatWait))
        lastResult = vault.ProcessManagementRequests(workerAccess_, pendingRequest, true);
}

bool wxRemoteManager::Reconnect() {
    // On a refusal StartClosing arms the timer itself, so Notify has only to return.
    if (tokenClient->UnlockToken(kRightPin, kTokenKindMasterOrGrandMaster, true) != 0) {
        StartClosing();
        return false;
    }
    SetStatus("Connecting to server...");
    // The connect may take its whole timeout: off this thread, so that the
    // dialog and the windows behind it keep painting. The policy editor
    // shares the connection: not opened until it stands.
    newPolicyButton->Enable(false);
    connecting_ = true;
    worker_.HandOver();
    Fire(100);
    return true;
}

int wxRemoteManager::ConnectAndLogIn() {
    VaultClient& vault = tokenClient->vaultClient;
    const VaultClientStatus session = vault.GetSessionInfo();
    // An open connection to the same host and port is kept, but the login below is made either
    // way.
    if (!session.connected || session.server_host != serverHost || session.server_port != serverPort) {
        if (int rc = vault.Connect(serverHost, serverPort, kConnectTimeout); rc != 0) return rc;
    }
    TokenVaultAccess access(tokenClient->token);
    return vault.LoginWithToken(*access.LoginPeer(), nullptr, "");
}

void wxRemoteManager::Notify() {
    if (!ResultsOnThisTick(worker_, *this, timer_)) return;
    newPolicyButton->Enable(true);
    if (connecting_) {
        connecting_ = false;
        // lastResult still holds the failure that led to Reconnect, so the tick 5000 ms later
        // takes that branch again. The worker gets no pass meanwhile.
        if (connectResult_ != 0) {
            // The same result is handled again then.
            Fire(kReconnectWait);
            return;
        }
        // pendingRequest was invalidated before Reconnect, so with the old failure cleared the
        // code below shows the waiting status and hands over a fetch.
        lastResult = 0;
    } else if (lastResult != 0) {
        // Only a request that was let through is reported; a failed fetch stays silent. Failures
        // other than the two below go on to HandOver, so the next pass fetches again.
        if (approvedOperationPending && pendingRequest.valid)
            ShowMessageBox(ApplyFailedText(pendingRequest.target), "Management Operation Failed",
                           wxOK | wxICON_EXCLAMATION, this);
        approvedOperationPending = false;
        pendingRequest.valid = 0;
        if (lastResult == kErrorTimeout || lastResult == kErrorNotConnected) {
            Reconnect();
            return;
        }
    } else if (pendingRequest.valid) {
        bool approved = true;
        if (AsksBeforeApplying(approvalChoice->GetSelection(), pendingRequest)) {
            approved =
                ShowMessageBox(PendingOperationQuestion(pendingRequest), "Pending Management Operation",
                               wxYES_NO | wxICON_INFORMATION, this) == wxYES;
        }
        if (approved) {
            newPolicyButton->Enable(false);
            approvedOperationPending = true;
        } else {
            approvedOperationPending = false;
            pendingRequest.valid = 0;
        }
    }
    if (pendingRequest.valid) {
        SetStatus(ApplyingStatus(pendingRequest));
    } else {
        approvedOperationPending = false;
        SetStatus(WaitingForTokensStatus());
    }
    // Must follow the writes to the shared fields, which belong to the worker from here on.
    worker_.HandOver();
    Fire(100);
}

void wxRemoteManager::OnNewPolicy(wxCommandEvent&) {
    // Keeps Notify from running under the editor; a result that arrives meanwhile is picked up by
    // the tick armed afterwards.
    timer_.Stop();
    std::string name;
    tokenClient->ShowPolicyEditor(serverHost, serverPort, name, "", false);
    Fire(100);
}

void wxRemoteManager::StartClosing() {
    SetStatus("Terminating remote management session...");
    worker_.Close();
    closeButton->Enable(false);
    Fire(1);
}

void wxRemoteManager::OnClose(wxCommandEvent&) {
    StartClosing();
}

}  // namespace Varnock
