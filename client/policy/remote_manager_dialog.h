// The Master's side of remote management: kept open with the Master plugged
// in while the management server relays every token that connects with queued
// changes or a policy request. Each request is asked about (or not, by the
// approval choice) and applied by the worker through the server. Ends with
// 5101 once Close (or a refused unlock) has stopped the worker.
#pragma once

#include <wx/timer.h>

#include <string>

#include "account/token_client.h"
#include "client/handover_worker.h"
#include "dialogs/layouts/remote_mgr.h"
#include "vault/management/management_policy.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {

class wxRemoteManager : public RemoteMgr {
public:
    // Milliseconds.
    static constexpr int kConnectTimeout = 10000;
    static constexpr int kRepeatWait = 1000;
    static constexpr int kReconnectWait = 5000;
    static constexpr int kStatusWidth = 350;

    wxRemoteManager(wxWindow* parent, TokenClient* client, const std::string& host, int port);
    ~wxRemoteManager() override;

    void OnNewPolicy(wxCommandEvent& event) override;
    void OnClose(wxCommandEvent& event) override;

private:
    void Notify();
    void Fire(int ms);
    void SetStatus(const wxString& text);
    // Unlocks the Master and hands the connect and login to the worker;
    // false when the dialog closes.
    bool Reconnect();
    // The worker's part of Reconnect: 0, or a failure to retry later.
    int ConnectAndLogIn();
    void StartClosing();
    // The worker's pass: connects and logs in (after Reconnect), fetches the
    // next request, or applies the approved one.
    void Process();

    TokenClient* tokenClient;
    std::string serverHost;
    int serverPort;
    // Owned by the user-interface thread while the worker waits, by the
    // worker while it runs.
    ManagementPolicy pendingRequest;
    bool approvedOperationPending = false;
    int lastResult;
    // The pass handed over is Reconnect's; its result.
    bool connecting_ = false;
    int connectResult_ = 0;

    TokenVaultAccess workerAccess_;  // the worker's own
    wxTimer timer_;
    HandOverWorker worker_;
};

}  // namespace Varnock
