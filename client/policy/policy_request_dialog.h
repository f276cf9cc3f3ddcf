// The token owner's side of a management policy: waits for a token, unlocks
// it, connects to the link's server and asks for the policy from a worker
// while the Master's remote manager approves and applies it, taking a pass
// phrase when the server asks for one. Ends with 5100 when the policy was
// applied, else 5101.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <string>

#include "account/token_client.h"
#include "client/handover_worker.h"
#include "dialogs/layouts/policy_request_client.h"
#include "token/token_info.h"
#include "vault/vault_link.h"

namespace Varnock {

class wxPolicyRequest : public PolicyRequestClient {
public:
    // Milliseconds.
    static constexpr int kConnectTimeout = 10000;
    static constexpr int kRepeatWait = 1000;
    static constexpr int kStatusWidth = 300;

    wxPolicyRequest(wxWindow* parent, VaultLink* link, TokenClient* client);
    ~wxPolicyRequest() override;

    void OnContinue(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

    // Once ended: the request's failure code when it ended the dialog, else
    // 0 (0x8010006E when the server's text was shown).
    int UntoldFailure() const { return untoldFailure_; }

private:
    void Notify();
    // A step of Notify that found a token: unlocks it and hands the connect
    // to the worker, or ends the dialog.
    void StartWithToken();
    void Fire(int ms);
    void SetStatus(const wxString& text);
    void EnablePassPhrase(bool enable);
    // Ends the dialog unseen, after the server's text in a box when `caption`
    // is given.
    void Finish(int code, const wchar_t* caption = nullptr, long icon = 0);
    // The worker's pass: connects (after StartWithToken), or asks until the
    // remote manager acted.
    void Request();

    VaultLink* link;
    TokenClient* tokenClient;
    TokenInfo tokenInfo;
    // Owned by the user-interface thread while the worker waits, by the worker
    // while it asks.
    std::string passPhrase;
    int requestResult = 0;
    std::string serverMessage;
    uint8_t policyStatus = 0;
    int untoldFailure_ = 0;
    // The pass handed over is the connect; its result.
    bool connecting_ = false;
    int connectResult_ = 0;

    wxTimer timer_;
    HandOverWorker worker_;
};

}  // namespace Varnock
