#include "account/sign_in/web_auth_engine.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "account/service/account_queries.h"
#include "account/display_text.h"
#include "account/minidriver_policy.h"
#include "account/strings.h"
#include "platform/time_format.h"
#include "token/master/management_info.h"
#include "token/features/rights.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/management/management_server.h"
#include "vault/no_case.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"
#include "vault/session/token_vault_access.h"
#include "vault/vault_client.h"

using Varnock::TokenId;

namespace {

constexpr TokenId kNullId{{0, 0, 0, 0, 0}};
constexpr uint32_t kNoPinMaxAge = 0xFFFFFFFFu;

void StorePendingMessage(void* pending, const char* text, uint32_t) {
    if (pending != nullptr) *static_cast<Platform::SecureString*>(pending) = text != nullptr ? text : "";
}

bool HasStatus(const FormMap& map, std::initializer_list<const char*> values) {
    auto it = map.find("Status");
    if (it == map.end()) return false;
    for (const char* value : values)
        if (it->second == value) return true;
    return false;
}

}  // namespace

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
    savedCallbacks_ = vault_.SwapCallbacks({&messageSink_, &cancelPoll_});
}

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
    ShowPage(0);
    state_ = kDetect;
    StartWorker();
    view_.StartTimer();
    OnTimer();
}

void WebAuthEngine::StartWorker() {
    worker_.Start([this] { return SignInThread(); });
}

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

bool WebAuthEngine::SoftTokenOptionOpen() const {
    if (link_.hardware_session) return false;
    return !Varnock::IsNullTokenId(soft_.token_id) || IsSoftTokenVaultHost(link_.host);
}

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
    if (page == 3 || page == 4) {
        shownPinPage_ = page;
        shownPinToken_ = NamedToken(page);
    }
}

// --- the tick --------------------------------------------------------------

void WebAuthEngine::OnTimer() {
    if (ended_) return;
    view_.StepProgress();
    if (worker_.HasThread()) {
        if (worker_.IsActive()) return;
        worker_.Join();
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
            if (page_ >= 2) ShowPage(page_, false);
            RunAction(action);
        } else {
            HandleWorkerEnd();
        }
        if (ended_) return;
    }
    if (state_ == kEnding) return;
    if (signInRequested_) {
        signInRequested_ = false;
        if (!pendingPin_.empty()) {
            pin_ = std::move(pendingPin_);
            pendingPin_.clear();
        } else {
            pin_ = view_.ReadPin();
        }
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
    StartWorker();
}

void WebAuthEngine::HandleWorkerEnd() {
    if (usbTokenArrived_) {
        usbTokenArrived_ = false;
        softTokenChosen_ = false;  // the user plugged a token in: it is the one to use
    }
    switch (state_) {
        case kDetect:
            if (detectionPending_) {
                detectionPending_ = false;
                if (info_.valid && !(softTokenChosen_ && !Varnock::IsNullTokenId(soft_.token_id))) {
                    state_ = kOnline;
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

// --- the worker --------------------------------------------------------------

int WebAuthEngine::SignInThread() {
    pendingMessage_.clear();
    tokenResult_ = 0;
    serverResult_ = 0;
    offlineGranted_ = false;
    switch (state_) {
        case kDetect: {
            if (!link_.hardware_session && Varnock::IsNullTokenId(soft_.token_id)) {
                auto list = vault_.ListSoftTokens(link_.host, link_.port);
                if (!list.empty()) {
                    soft_ = list.front();
                    detectionPending_ = true;
                }
            }
            if (link_.soft_session) break;
            if (token_.WaitForReaderChange(&readerChangeCounter_, 0)) {
                token_.SelectFirstOfKind(Varnock::kTokenKindAny);
                Varnock::TokenInfo found = token_.GetInfo(Varnock::kInfoBasic | Varnock::kInfoDescription);
                if (found.valid != info_.valid || found.appletId != info_.appletId) {
                    detectionPending_ = true;
                    lastAuthenticated_ = kNullId;
                    if (found.valid) usbTokenArrived_ = true;
                    info_ = std::move(found);
                }
            }
            break;
        }
        case kOnline:
            serverResult_ = AuthenticateOnline(2000);
            break;
        case kUsbLogin: {
            // The token keeps an online approval only while a session holds
            // it: the session opens first, and a token that needs approval
            // is approved again inside it.
            Varnock::TokenSession session(token_, 0);
            if (info_.securityLevel & Varnock::kLevelOnlineApproval) lastAuthenticated_ = kNullId;
            serverResult_ = AuthenticateOnline(8000);
            if (serverResult_ != 0) break;
            usbTokenStatus_.clear();
            {
                std::string pin(pin_.data(), pin_.size());
                Platform::WipeSecretOnExit<std::string> wipe(pin);
                tokenResult_ = token_.VerifyPin(pin, pinTriesLeft_);
            }
            if (tokenResult_ != 0) break;
            if (info_.securityLevel & Varnock::kLevelOfflineUse) {
                tokenResult_ = token_.AuthorizeOfflineUse(onlineResult_);
                if (tokenResult_ != 0) break;
                offlineGranted_ = onlineResult_ != 0;
            }
            if ((info_.securityLevel & Varnock::kLevelOnlineApproval) && onlineResult_ != 0) {
                tokenResult_ = 3;
                break;
            }
            TokenId group;
            const bool withGroup = !groupIdText_.empty();
            if (withGroup) group = Varnock::ParseTokenId(groupIdText_);
            Varnock::TokenHandleLogin peer(token_);
            serverResult_ = vault_.LoginWithToken(peer, withGroup ? &group : nullptr, sessionCode_);
            if (serverResult_ == 0) usbTokenStatus_ = QueryUsbTokenStatus(info_.storedId, &cancelPoll_);
            break;
        }
        case kSoftLogin:
            serverResult_ = AuthenticateOnline(8000);
            if (serverResult_ != 0) break;
            if (StatusNeedsWizard(softTokenStatus_)) break;
            serverResult_ = vault_.LoginWithSoftToken(soft_.token_id, std::string_view(pin_), sessionCode_);
            if (serverResult_ == 0) token_.SelectById(kNullId);
            break;
        default:
            break;
    }
    return 0;
}

int WebAuthEngine::AuthenticateOnline(int timeoutMs) {
    const Varnock::VaultClientStatus status = vault_.GetSessionInfo();
    if (!(status.connected && status.server_host == link_.host && status.server_port == link_.port)) {
        Varnock::StateLockGuard lock(vault_.SessionLock());
        const int rc = vault_.ConnectUnlocked(link_.host, link_.port, timeoutMs);
        if (rc != 0) return rc;
    }
    if (info_.valid && page_ == 4) {
        if (info_.appletId == lastAuthenticated_) return 0;
        lastAuthenticated_ = info_.appletId;
        // Queued management reaches the token before its PIN only from its
        // own management server, never from a server that a page named.
        if (Varnock::IsTokenManagementServer(token_.GetInfo(Varnock::kInfoServer).server, link_.host,
                                             link_.port)) {
            Varnock::TokenVaultAccess access(token_);
            vault_.ServeRemoteManagement(access);
        }
        uint32_t flags = Varnock::kInfoBasic | Varnock::kInfoDescription | Varnock::kInfoServer;
        if (!groupIdText_.empty()) flags |= Varnock::kInfoGroups;
        if (ReadPolicyDword("PinMaxAge", kNoPinMaxAge) != kNoPinMaxAge ||
            (info_.securityLevel & Varnock::kRightAnswer))
            flags |= Varnock::kInfoQuestions;
        Varnock::TokenInfo read = token_.GetInfo(flags);
        // A token pulled out meanwhile keeps the record it had: detection
        // notices the removal and the login reports it.
        if (read.valid) info_ = std::move(read);
        if (!groupIdText_.empty()) {
            const TokenId group = Varnock::ParseTokenId(groupIdText_);
            for (const Varnock::TokenGroup& entry : info_.namedGroups)
                if (entry.id == group) info_.securityLevel |= entry.flags;
        }
        if ((info_.securityLevel & (Varnock::kLevelOnlineApproval | Varnock::kLevelOfflineUse)) == 0 ||
            info_.version < 114) {
            onlineResult_ = Varnock::kErrorNotSupported;
            return 0;
        }
        std::string host;
        int port = 443;
        Varnock::SplitManagementServer(info_.server, host, port);
        std::unique_ptr<Varnock::VaultClient> temporary;
        Varnock::VaultClient* client = &vault_;
        if (Varnock::CompareNoCase(host, link_.host) != 0 || port != link_.port) {
            temporary = std::make_unique<Varnock::VaultClient>();
            temporary->cancel_poll = vault_.cancel_poll;
            client = temporary.get();
        }
        if (!client->GetSessionInfo().connected && client->Connect(host, port, 100000) != 0) {
            onlineResult_ = Varnock::kErrorTimeout;
            return 0;
        }
        Varnock::TokenHandleLogin peer(token_);
        onlineResult_ = client->AuthorizeTokenWithServer(peer);
        if (onlineResult_ == 0) info_.rights |= Varnock::kRightOnlineApproval;
        return 0;
    }
    if (!Varnock::IsNullTokenId(soft_.token_id) && page_ == 3) {
        if (soft_.token_id == lastAuthenticated_) return 0;
        lastAuthenticated_ = soft_.token_id;
        if (IsSoftTokenVaultHost(soft_.host)) {
            softTokenStatus_ = QuerySoftTokenStatus(soft_, &cancelPoll_);
        } else {
            softTokenStatus_.clear();
        }
        return 0;
    }
    softTokenStatus_.clear();
    return 0;
}

// --- between workers -----------------------------------------------------------

int WebAuthEngine::RunPersonalization() {
    const uint8_t level = info_.securityLevel;
    const uint8_t known = Varnock::kLevelPin | Varnock::kLevelOnlineApproval | Varnock::kLevelOfflineUse;
    if ((level & ~known) != 0 || ((level & Varnock::kLevelOfflineUse) && info_.value8F > 0)) {
        ShowPage(1);
        return kDetect;
    }
    bool expired = false;
    if (info_.personalized) {
        expired = CheckPinExpired(info_);
        if (!expired) {
            ShowPage(4);
            return kDetect;
        }
    }
    view_.StopTimer();
    view_.HideDialog();
    std::printf("token needs to be personalized, pin_expired=%d\n", expired ? 1 : 0);
    std::fflush(stdout);
    const int rc = view_.RunPersonalization(pin_, expired);
    if (rc != 0) {
        End(2);
        return kEnding;
    }
    lastAuthenticated_ = kNullId;
    view_.StartTimer();
    view_.ShowDialog();
    ShowPage(0);
    return kUsbLogin;
}

int WebAuthEngine::CheckSoftTokenStatus() {
    if (StatusNeedsWizard(softTokenStatus_)) {
        view_.StopTimer();
        pin_.clear();
        RunAddSoftTokenDlg(false, &softTokenStatus_);
        view_.StartTimer();
    }
    return kDetect;
}

bool WebAuthEngine::StatusNeedsWizard(const FormMap& status) {
    return HasStatus(
        status, {"Verification Required", "Additional Verification Required", "Account Creation Required",
                 "Phone Verification Required", "Recovery Required", "Token Not Found"});
}

bool WebAuthEngine::UsbTokenNeedsWizard() const {
    return HasStatus(usbTokenStatus_,
                     {"Verification Required", "Additional Verification Required",
                      "Account Creation Required", "Phone Verification Required", "Recovery Required"});
}

bool WebAuthEngine::IsSoftTokenStored(const Varnock::SoftTokenListEntry& entry) {
    if (Varnock::IsNullTokenId(entry.token_id)) return false;
    for (const auto& stored : vault_.ListSoftTokens("", 443))
        if (stored.token_id == entry.token_id) return true;
    return false;
}

void WebAuthEngine::ForgetSoftToken() {
    soft_ = {};
    soft_.token_id = kNullId;
    softTokenChosen_ = false;
    detectionPending_ = true;
}

void WebAuthEngine::WarnTokenResult() {
    int id = 3117;
    switch (tokenResult_) {
        case -2:
            id = 3101;
            break;
        case 4:
            id = 3116;
            break;
        case 10:
            id = pinTriesLeft_ == 1 ? 3113 : pinTriesLeft_ == 0 ? 3115 : 3114;
            break;
        default:
            break;
    }
    view_.Warn(id == 3114 ? LoadFormattedString(3114, pinTriesLeft_) : LoadFormattedString(id));
}

int WebAuthEngine::HandleSignInResult() {
    if (page_ == 3) {
        auto it = softTokenStatus_.find("Status");
        if (it != softTokenStatus_.end()) {
            if (it->second == "Token Not Found" && serverResult_ != 0) {
                ForgetSoftToken();
            } else if (StatusNeedsWizard(softTokenStatus_)) {
                RunAddSoftTokenDlg(false, &softTokenStatus_);
                ShowPage(3);
                return 2;
            }
        }
        if (!IsSoftTokenStored(soft_)) ForgetSoftToken();
    }
    if (page_ == 4) {
        // Offline use is what a token without online approval has when its
        // server is out of reach: granted, it is no failure.
        const bool offlineStoodIn =
            offlineGranted_ && (info_.securityLevel & Varnock::kLevelOnlineApproval) == 0;
        if ((info_.securityLevel & (Varnock::kLevelOnlineApproval | Varnock::kLevelOfflineUse)) &&
            onlineResult_ != 0 && !offlineStoodIn) {
            lastAuthenticated_ = kNullId;
            view_.Warn(LoadFormattedString(onlineResult_ == Varnock::kErrorAccessDenied ? 3209 : 3208));
            return 3;
        }
        if (tokenResult_ != 0) {
            WarnTokenResult();
            return tokenResult_;
        }
        if (UsbTokenNeedsWizard() && !RunAddUsbTokenDlg(pin_)) return Varnock::kCancelledByUser;
    }
    if (!pendingMessage_.empty()) {
        const std::string message(pendingMessage_.data(), pendingMessage_.size());
        pendingMessage_.clear();
        view_.ShowServerMessage(message, static_cast<uint32_t>(serverResult_));
        return serverResult_;
    }
    switch (serverResult_) {
        case 0:
            return 0;
        case Varnock::kErrorTimeout:
        case Varnock::kErrorNotConnected:
            view_.Warn(LoadFormattedString(3172));
            break;
        case Varnock::kCancelledByUser:
            break;
        default: {
            const std::wstring kind =
                state_ == kUsbLogin ? TokenKindDisplayName(info_.model) : LoadStringEntry(3153);
            view_.Warn(LoadFormattedString(3173, kind));
            break;
        }
    }
    return serverResult_;
}

bool WebAuthEngine::CheckPinExpired(const Varnock::TokenInfo& info) const {
    if (info.pinTimeStamp == 0 || !info.personalized) return false;
    for (const std::string& question : info.questions)
        if (!question.empty()) return false;
    const uint32_t maxAge = ReadPolicyDword("PinMaxAge", kNoPinMaxAge);
    if (maxAge == kNoPinMaxAge) return false;
    // In 64 bits: a stamp near the end of the 32-bit range plus a long age
    // must not wrap into the past.
    const int64_t expiry = info.pinTimeStamp + static_cast<int64_t>(maxAge) * 86400;
    if (static_cast<int64_t>(std::time(nullptr)) <= expiry) return false;
    const std::string id = Varnock::FormatTokenId(info.appletId);
    const std::string when = Platform::FormatRecordTimeWithSeconds(expiry);
    ReportMinidriverEvent(kEventPinExpired, id.c_str(), when.c_str());
    return true;
}

// --- user actions --------------------------------------------------------------

void WebAuthEngine::OnOK() {
    // The PIN about to be typed in goes to the token this page names.
    pinPage_ = shownPinPage_;
    pinToken_ = shownPinToken_;
    ShowPage(0);
    signInRequested_ = true;
}

void WebAuthEngine::OnCancel() {
    if (worker_.HasThread()) {
        view_.DisableFooter();
        stop_.store(true, std::memory_order_release);
        return;
    }
    End(2);
}

void WebAuthEngine::OnChangeUser() {
    WhenWorkerIdle(Action::kChangeUser);
}

void WebAuthEngine::OnFooterLink() {
    if (page_ != 4) {
        // Opens the help page and ends: no worker needs to stop first.
        view_.OpenAddress(LoadStringEntry(kSignInHelpPage));
        StopFromAction();
        return;
    }
    WhenWorkerIdle(Action::kFooterLink);
}

void WebAuthEngine::OnLinkClick(int control, const std::wstring& href) {
    if (page_ == 3 && control == 209) {
        WhenWorkerIdle(Action::kForgotPin);
        return;
    }
    if (!href.empty()) {
        view_.OpenAddress(href);
        StopFromAction();
    }
}

void WebAuthEngine::OnAddSoftToken() {
    WhenWorkerIdle(Action::kAddSoftToken);
}

void WebAuthEngine::FooterLink() {
    if (Varnock::IsNullTokenId(soft_.token_id)) {
        if (view_.AskYesNo(LoadFormattedString(3195))) AddSoftToken();
        return;
    }
    KeepSoftToken();
    ShowPage(3);
}

void WebAuthEngine::AddSoftToken() {
    view_.StopTimer();
    view_.HideDialog();
    WizardEnd end = view_.RunAddSoftToken(nullptr, false, nullptr);
    if (end.code == 1) {
        auto list = vault_.ListSoftTokens(link_.host, link_.port);
        if (!list.empty()) {
            soft_ = list.front();
            lastAuthenticated_ = kNullId;
            detectionPending_ = true;
        }
        SignInWithNewPin(end.pin);
    } else if (end.code == 3) {
        view_.ShowDialog();
    } else {
        stop_.store(true, std::memory_order_release);
    }
    view_.StartTimer();
}

void WebAuthEngine::RunAddSoftTokenDlg(bool resetPin, const FormMap* status) {
    view_.HideDialog();
    WizardEnd end = view_.RunAddSoftToken(&soft_, resetPin, status);
    if (end.code == 1) {
        lastAuthenticated_ = kNullId;
        SignInWithNewPin(end.pin);
    } else if (end.code == 3) {
        view_.ShowDialog();
        ChangeUser();
    } else {
        stop_.store(true, std::memory_order_release);
    }
}

bool WebAuthEngine::RunAddUsbTokenDlg(const Platform::SecureString& pin) {
    view_.HideDialog();
    if (view_.RunAddUsbToken(pin) == 1) {
        lastAuthenticated_ = kNullId;
        view_.ShowDialog();
        view_.FocusPin();
        return true;
    }
    stop_.store(true, std::memory_order_release);
    return false;
}

void WebAuthEngine::SignInWithNewPin(const Platform::SecureString& pin) {
    KeepSoftToken();
    if (!pin.empty()) {
        pendingPin_ = pin;
        page_ = 3;
        pinPage_ = 3;
        pinToken_ = soft_.token_id;
        signInRequested_ = true;
        ShowPage(0);
        view_.ShowDialog();
        return;
    }
    view_.ShowDialog();
    ShowPage(3);
    view_.FocusPin();
}

void WebAuthEngine::ChangeUser() {
    view_.StopTimer();
    ChooserEnd end = view_.RunChooser(soft_);
    if (end.code == 1) soft_ = end.current;
    if (Varnock::IsNullTokenId(soft_.token_id)) {
        softTokenChosen_ = false;
        ShowPage(info_.valid ? 4 : 2);
    } else if (end.code == 1 && !end.newPin.empty()) {
        SignInWithNewPin(end.newPin);
    } else {
        KeepSoftToken();
        lastAuthenticated_ = kNullId;
        detectionPending_ = true;
        ShowPage(3);
    }
    if (!ended_) view_.StartTimer();
}
