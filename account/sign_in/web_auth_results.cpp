// Between the worker's passes: the personalization a USB token needs, the
// soft token's status, the evaluation of a login's results (the offline
// allowance standing in for the server included) and the PIN's expiry.
#include "account/sign_in/web_auth_engine.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "account/display_text.h"
#include "account/minidriver_policy.h"
#include "account/strings.h"
#include "platform/time_format.h"
#include "token/master/management_info.h"
#include "vault/status.h"
#include "vault/vault_client.h"

namespace {

bool HasStatus(const FormMap& map, std::initializer_list<const char*> values) {
    auto it = map.find("Status");
    if (it == map.end()) return false;
    for (const char* value : values)
        if (it->second == value) return true;
    return false;
}

}  // namespace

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
    // "Token Not Found" is the account service's word only: a soft token
    // made by a page's link is registered with the vault server alone. The
    // login asks that server, which deletes the soft token if it is gone.
    return HasStatus(status, {"Verification Required", "Additional Verification Required",
                              "Account Creation Required", "Phone Verification Required", "Recovery Required"});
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
        // "Token Not Found" is no reason to forget the soft token: the
        // account service never knew one made by a page's link, and a wrong
        // PIN fails its login too. The vault server's login deletes a soft
        // token that is gone, which the check below sees.
        if (StatusNeedsWizard(softTokenStatus_)) {
            RunAddSoftTokenDlg(false, &softTokenStatus_);
            ShowPage(3);
            return 2;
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
            const std::wstring own = page_ == 3 ? SoftTokenFailureText(serverResult_, soft_.account) : L"";
            if (!own.empty()) {
                view_.Warn(own);
                break;
            }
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
