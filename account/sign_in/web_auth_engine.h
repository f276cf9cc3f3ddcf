// The secure sign-in's working half, apart from its window: the 100 ms tick
// that drives the sign-in's states, the worker pass of each state, the online
// step, the evaluation of results, and what each user action does. Its window
// lays out the pages and runs the follow-up dialogs through WebAuthView
// (account/sign_in/web_auth_view.h), which the engine defines.
//
// Threads: every public member runs on the user-interface thread. One worker
// thread at a time runs SignInThread; it reads the PIN, the link, the texts,
// the token information and the soft token, and writes the results, which
// the tick reads only once the worker has ended. A user action that changes
// what a worker reads never waits for a running one on this thread: it asks
// the worker to give up its wait (a status query or a server exchange can
// take minutes) and the tick that sees the worker end carries the action out.
// Stop and that interruption are the values both sides touch at once: the
// cancel poll of the vault client and of the account queries reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "account/service/account_form.h"
#include "account/sign_in/web_auth_view.h"
#include "dialogs/dlgkit/worker.h"
#include "platform/secure_memory.h"
#include "token/token_id.h"
#include "token/token_info.h"
#include "vault/callbacks.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/vault_link.h"

namespace Varnock {
class Token;
class VaultClient;
}  // namespace Varnock

class WebAuthEngine {
public:
    // Worker states.
    enum State : int { kDetect = 0, kOnline = 1, kUsbLogin = 2, kSoftLogin = 3, kEnding = 4 };

    // Puts its own cancel poll and message sink into `vault` for its life.
    WebAuthEngine(WebAuthView& view, Varnock::VaultClient& vault, Varnock::Token& token,
                  const Varnock::VaultLink& link, std::string groupIdText, std::string sessionCode);
    // Joins the worker, wipes the PINs, puts the previous poll and sink back.
    ~WebAuthEngine();
    WebAuthEngine(const WebAuthEngine&) = delete;
    WebAuthEngine& operator=(const WebAuthEngine&) = delete;

    // Once the window exists: the first tick of a session link, or page 1.
    void Start();
    void OnTimer();

    // User actions.
    void OnOK();
    void OnCancel();
    void OnChangeUser();
    void OnFooterLink();
    void OnAddSoftToken();
    // Links 207 and 209 (control id, the clicked link's address).
    void OnLinkClick(int control, const std::wstring& href);

    // `offerWizard`: page 2 of a soft session without a soft token opens the
    // soft-token wizard at once (not when a page is only shown again).
    void ShowPage(int page, bool offerWizard = true);

    // The rules the tick decides by.
    static bool StatusNeedsWizard(const FormMap& status);
    bool UsbTokenNeedsWizard() const;
    // Writes event 0x60000006 when it answers true.
    bool CheckPinExpired(const Varnock::TokenInfo& info) const;

    // For the window and tests.
    int Page() const { return page_; }
    int WorkerState() const { return state_; }
    bool Ended() const { return ended_; }
    bool WorkerRunning() const { return worker_.HasThread(); }
    // A worker is inside its pass: what it writes is not to be read yet.
    bool WorkerActive() const { return worker_.IsActive(); }
    const Varnock::TokenInfo& TokenInformation() const { return info_; }
    const Varnock::SoftTokenListEntry& SoftToken() const { return soft_; }
    const Varnock::TokenId& LastAuthenticated() const { return lastAuthenticated_; }
    int OnlineResult() const { return onlineResult_; }
    bool SoftTokenOptionOpen() const;

private:
    // No token: what the engine stores for none (all zero).
    static constexpr Varnock::TokenId kNullId{{0, 0, 0, 0, 0}};
    // PinMaxAge of a policy whose PINs never expire.
    static constexpr uint32_t kNoPinMaxAge = 0xFFFFFFFFu;

    // The cancel poll: false once stop or an interruption is asked.
    static bool PollNotCancelled(void* engine);
    int SignInThread();
    // The tick's part once a worker's pass has ended, by the worker state.
    void HandleWorkerEnd();
    int AuthenticateOnline(int timeoutMs);
    int RunPersonalization();
    int CheckSoftTokenStatus();
    int HandleSignInResult();
    bool IsSoftTokenStored(const Varnock::SoftTokenListEntry& entry);

    void RunAddSoftTokenDlg(bool resetPin, const FormMap* status);
    bool RunAddUsbTokenDlg(const Platform::SecureString& pin);
    void SignInWithNewPin(const Platform::SecureString& pin);

    // User actions that must not overlap a worker's pass.
    enum class Action { kNone, kChangeUser, kForgotPin, kFooterLink, kAddSoftToken };
    // Runs `action` now when no worker is inside its pass; otherwise
    // interrupts the worker, shows the busy page, and leaves the action to
    // the tick that sees the worker end.
    void WhenWorkerIdle(Action action);
    void RunAction(Action action);
    void ChangeUser();
    void FooterLink();
    void AddSoftToken();

    void StartWorker();
    // The token a page names: the soft token on page 3, the USB token on 4.
    Varnock::TokenId NamedToken(int page) const;
    // The user picked the soft token: it stays chosen while a USB token that
    // was already there is present (a newly plugged one takes over).
    void KeepSoftToken() { softTokenChosen_ = true; }
    void End(int code);
    // Stop for a user action: the next tick ends the dialog, or, with no
    // tick to come, the dialog ends now.
    void StopFromAction();
    void WarnTokenResult();
    // No soft token chosen; the next detection pass lists them again.
    void ForgetSoftToken();
    std::wstring ForgotPinLink() const;

    WebAuthView& view_;
    Varnock::VaultClient& vault_;
    Varnock::Token& token_;
    const Varnock::VaultLink link_;
    const std::string groupIdText_;
    const std::string sessionCode_;

    Dlgkit::Worker worker_;
    std::atomic<bool> stop_{false};
    // Set with a deferred action: the worker's waits end, its pass is dropped.
    std::atomic<bool> interrupt_{false};
    Action pendingAction_ = Action::kNone;
    Varnock::CancelPoll cancelPoll_;
    Varnock::MessageSink messageSink_;
    Varnock::VaultCallbacks savedCallbacks_;

    bool signInRequested_ = false;
    bool ended_ = false;
    int page_ = 1;
    int state_ = kDetect;
    Platform::SecureString pin_;
    Platform::SecureString pendingPin_;
    int tokenResult_ = 0;
    int serverResult_ = 0;
    int onlineResult_ = 0;
    // The token's offline allowance stood in for an approval the server
    // could not give (this pass).
    bool offlineGranted_ = false;
    int pinTriesLeft_ = 0;
    Platform::SecureString pendingMessage_;
    bool detectionPending_ = true;
    bool softTokenChosen_ = false;
    bool usbTokenArrived_ = false;  // worker: detection found another valid token
    // The page and token shown when OK was pressed: a PIN goes to that token only.
    int pinPage_ = 0;
    Varnock::TokenId pinToken_{};
    // Of the last PIN page laid out.
    int shownPinPage_ = 0;
    Varnock::TokenId shownPinToken_{};
    int32_t readerChangeCounter_ = 0;
    Varnock::TokenInfo info_;
    Varnock::SoftTokenListEntry soft_;
    Varnock::TokenId lastAuthenticated_{};
    FormMap softTokenStatus_;
    FormMap usbTokenStatus_;
};

// Whether a server host names the vault server of soft tokens (string 3191).
bool IsSoftTokenVaultHost(const std::string& host);
