/*
 * Runs the sign-in as a loop of short worker passes. Each tick leaves a busy worker alone; once it
 * has ended, the tick joins it, evaluates the pass for the current state, picks the next state and
 * page, and starts the next pass. Detection leads to the online step for the token found, and OK
 * switches to the login state of the page shown. A user action that arrives during a pass is kept
 * until the tick that joins the worker. The constructor lends the vault client a poll and a
 * message sink, which the destructor takes back after joining.
 */
#include "account/sign_in/web_auth_engine.h"

#include <utility>

#include "account/display_text.h"
#include "account/strings.h"
#include "token/text.h"
#include "vault/vault_client.h"

namespace {

// Each message replaces the one before, so only the last is kept; a null text leaves an empty one.
void StorePendingMessage(void* pending, const char* text, uint32_t) {
    if (pending != nullptr) *static_cast<Platform::SecureString*>(pending) = text != nullptr ? text : "";
}

}  // namespace

// A missing server name matches nothing; without that check an empty host would equal it and count
// as the soft-token server.
bool IsSoftTokenVaultHost(const std::string& host) {
    const std::wstring vaultHost = LoadStringEntry(kSoftTokenVaultServer);
    return !vaultHost.empty() && CompareNoCaseWide(Varnock::Utf8ToWide(host), vaultHost) == 0;
}

WebAuthEngine::WebAuthEngine(WebAuthView& view, Varnock::VaultClient& vault, Varnock::Token& token,
                             const Varnock::VaultLink& link, std::string groupIdText, std::string sessionCode)
    : view_(view),
      vault_(vault),
      token_(token),
      link_(link),
      groupIdText_(std::move(groupIdText)),
      sessionCode_(std::move(sessionCode)),
      info_(Varnock::DefaultTokenInfo()),
      lastAuthenticated_(kNullId) {
    info_.valid = 0;
    soft_.token_id = kNullId;
    cancelPoll_ = {this, &WebAuthEngine::PollNotCancelled};
    messageSink_ = {&pendingMessage_, &StorePendingMessage};
    // The client is given the addresses of two members, so both are filled in before the swap and
    // must stay in place until the destructor swaps back.
    savedCallbacks_ = vault_.SwapCallbacks({&messageSink_, &cancelPoll_});
}

// True means carry on. It can run on the worker while the user-interface thread sets the flags,
// hence the atomic loads. stop_ is final, whereas interrupt_ is cleared by the tick that carries
// out the waiting action.
bool WebAuthEngine::PollNotCancelled(void* engine) {
    if (engine == nullptr) return true;
    const auto* self = static_cast<const WebAuthEngine*>(engine);
    return !self->stop_.load(std::memory_order_acquire) && !self->interrupt_.load(std::memory_order_acquire);
}

WebAuthEngine::~WebAuthEngine() {
    // The worker may be inside the vault client: it ends before the poll goes.
    stop_.store(true, std::memory_order_release);
    worker_.Join();
    vault_.SwapCallbacks(savedCallbacks_);
}

void WebAuthEngine::Start() {
    if (link_.kind == Varnock::kVaultLinkNone) {
        ShowPage(1);
        return;
    }
    // The pages read what the detection pass writes: laid out before it starts.
    ShowPage(4);
    // Page 0 is not recorded, so page_ stays 4 behind it, and an interrupted first detection has a
    // page to return to.
    ShowPage(0);
    state_ = kDetect;
    StartWorker();
    view_.StartTimer();
    // Saves waiting for the first timer interval; if the worker is still busy, this only moves the
    // progress bar.
    OnTimer();
}

void WebAuthEngine::StartWorker() {
    worker_.Start([this] { return SignInThread(); });
}

// Answers from the present soft_ and info_, which a detection pass may have changed since the page
// was laid out. The tick uses this to tell whether a PIN still belongs to the token it was typed
// for.
Varnock::TokenId WebAuthEngine::NamedToken(int page) const {
    if (page == 3) return soft_.token_id;
    if (page == 4) return info_.appletId;
    return kNullId;
}

void WebAuthEngine::WhenWorkerIdle(Action action) {
    if (pendingAction_ != Action::kNone) return;  // one waits already, behind the busy page
    if (!worker_.IsActive()) {
        worker_.Join();  // ended: returns at once
        RunAction(action);
        return;
    }
    pendingAction_ = action;
    interrupt_.store(true, std::memory_order_release);
    ShowPage(0);
}

void WebAuthEngine::RunAction(Action action) {
    switch (action) {
        case Action::kChangeUser:
            ChangeUser();
            break;
        case Action::kForgotPin:
            // The wizard is modal and keeps handling events, so a running timer would start new
            // passes beneath it, while it works on the same soft token.
            view_.StopTimer();
            RunAddSoftTokenDlg(true, nullptr);
            view_.StartTimer();
            break;
        case Action::kFooterLink:
            FooterLink();
            break;
        case Action::kAddSoftToken:
            AddSoftToken();
            break;
        case Action::kNone:
            break;
    }
}

// The first code wins: after End(1) a late Cancel, which asks for 2, changes nothing.
void WebAuthEngine::End(int code) {
    if (ended_) return;
    ended_ = true;
    state_ = kEnding;
    view_.StopTimer();
    view_.EndDialog(code);
}

void WebAuthEngine::StopFromAction() {
    stop_.store(true, std::memory_order_release);
    // Page 1 of a link that starts no sign-in has no tick to see it.
    if (!view_.TimerRunning() && !worker_.HasThread()) End(2);
}

// A hardware session rules soft tokens out, even a stored one. Otherwise one known soft token is
// enough on any host, and without one the host must be the soft-token server.
bool WebAuthEngine::SoftTokenOptionOpen() const {
    if (link_.hardware_session) return false;
    return !Varnock::IsNullTokenId(soft_.token_id) || IsSoftTokenVaultHost(link_.host);
}

// The address counts on page 4, where a click opens it; on page 3 OnLinkClick starts the reset
// wizard instead.
std::wstring WebAuthEngine::ForgotPinLink() const {
    return LoadFormattedString(3180, LoadStringEntry(kPinRecoveryPage),
                               Varnock::Utf8ToWide(Varnock::FormatTokenId(info_.appletId)));
}

void WebAuthEngine::ShowPage(int page, bool offerWizard) {
    WebAuthPageLayout layout;
    layout.page = page;
    switch (page) {
        case 0:
            view_.LayOutPage(layout);
            return;  // not recorded
        case 2: {
            const bool option = SoftTokenOptionOpen();
            // A soft session has no USB row, so without the soft-token option page 2 would be
            // empty.
            if (!option && link_.soft_session) {
                ShowPage(1);
                return;
            }
            layout.softTokenLink = option;
            layout.usbRow = !link_.soft_session;
            view_.LayOutPage(layout);
            page_ = 2;
            // Recorded before the wizard runs: a sign-in it starts records page 3.
            if (offerWizard && option && link_.soft_session && Varnock::IsNullTokenId(soft_.token_id))
                AddSoftToken();
            return;
        }
        case 3:
            layout.headline = LoadStringEntry(3153) + L" - " + Varnock::Utf8ToWide(soft_.account);
            if (IsSoftTokenVaultHost(link_.host)) layout.forgotPinLink = ForgotPinLink();
            break;
        case 4:
            layout.headline =
                TokenKindDisplayName(info_.model) + L" - " + Varnock::Utf8ToWide(info_.description);
            layout.softTokenLink = SoftTokenOptionOpen();
            layout.forgotPinLink = ForgotPinLink();
            break;
        default:
            break;
    }
    view_.LayOutPage(layout);
    page_ = page;
    // Only PIN pages are noted, so OnOK finds the token the user saw, even if a pass has since
    // written another into info_ or soft_.
    if (page == 3 || page == 4) {
        shownPinPage_ = page;
        shownPinToken_ = NamedToken(page);
    }
}

// --- the tick --------------------------------------------------------------

void WebAuthEngine::OnTimer() {
    if (ended_) return;
    view_.StepProgress();
    // An ended worker keeps its thread until joined; its results are read only after that.
    if (worker_.HasThread()) {
        if (worker_.IsActive()) return;
        worker_.Join();
        // A listing of the pass set damaged files aside: the user hears of each once.
        for (const Varnock::DamagedSoftToken& damaged : vault_.TakeDamagedSoftTokens())
            view_.Warn(DamagedSoftTokenText(damaged));
        // Checked before the waiting action, so a stop wins over it.
        if (stop_.load(std::memory_order_acquire)) {
            End(2);
            return;
        }
        if (pendingAction_ != Action::kNone) {
            // The interrupted pass is dropped; an online step runs again
            // before the next login.
            const Action action = std::exchange(pendingAction_, Action::kNone);
            interrupt_.store(false, std::memory_order_release);
            if (state_ == kOnline) {
                lastAuthenticated_ = kNullId;
                softTokenStatus_.clear();
                state_ = kDetect;
            }
            // Brings back the page the busy one covered. The false keeps page 2 from opening the
            // wizard by itself just before the action runs.
            if (page_ >= 2) ShowPage(page_, false);
            RunAction(action);
        } else {
            HandleWorkerEnd();
        }
        // The action or the evaluation may have ended the dialog; no further pass may start then.
        if (ended_) return;
    }
    if (state_ == kEnding) return;
    if (signInRequested_) {
        signInRequested_ = false;
        if (!pendingPin_.empty()) {
            pin_ = std::move(pendingPin_);
            // A moved-from string has no promised content; cleared, it makes the next OK read the
            // edit again.
            pendingPin_.clear();
        } else {
            pin_ = view_.ReadPin();
        }
        // With OK pressed on page 4 for token A and token B found meanwhile, page_ is still 4 but
        // NamedToken(4) is B, so the PIN is dropped and the state stays as it was.
        if (page_ != pinPage_ || NamedToken(page_) != pinToken_) {
            // Detection turned the page to another token since OK: the PIN
            // was typed for the one shown then and goes to no other.
            pin_.clear();
        } else if (pin_.empty()) {
            ShowPage(page_);
            return;
        } else {
            if (page_ == 3) state_ = kSoftLogin;
            if (page_ == 4) state_ = kUsbLogin;
        }
    }
    // Reached with no worker left. While state_ stays kDetect, detection therefore repeats pass
    // after pass.
    StartWorker();
}

void WebAuthEngine::HandleWorkerEnd() {
    if (usbTokenArrived_) {
        usbTokenArrived_ = false;
        softTokenChosen_ = false;  // the user plugged a token in: it is the one to use
    }
    switch (state_) {
        case kDetect:
            // The page is chosen anew only when this is set. Laying it out after every pass would
            // empty the PIN edit while the user types.
            if (detectionPending_) {
                detectionPending_ = false;
                // A valid USB token wins unless the user chose a soft token that is still known.
                // With both present, softTokenChosen_ false leads to page 4 and true to page 3.
                if (info_.valid && !(softTokenChosen_ && !Varnock::IsNullTokenId(soft_.token_id))) {
                    state_ = kOnline;
                    // Set by hand because the busy page is not recorded; the kOnline case below
                    // tells by page_ which token to check.
                    page_ = 4;
                    ShowPage(0);
                } else if (Varnock::IsNullTokenId(soft_.token_id)) {
                    state_ = kDetect;
                    ShowPage(2);
                } else {
                    state_ = kOnline;
                    ShowPage(3);
                }
            }
            break;
        case kOnline:
            state_ = page_ == 4 ? RunPersonalization() : CheckSoftTokenStatus();
            break;
        case kUsbLogin:
        case kSoftLogin:
            // If handling the result opens a box, a tick during it would find no worker and start
            // the same login pass again.
            view_.StopTimer();
            if (HandleSignInResult() == 0) {
                End(1);
                return;
            }
            state_ = kDetect;
            ShowPage(page_);
            view_.StartTimer();
            break;
        default:
            state_ = kDetect;
            break;
    }
}
