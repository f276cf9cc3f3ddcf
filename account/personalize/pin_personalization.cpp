/*
 * Does the token work behind the PIN dialog, on the dialog's worker thread, and turns the outcome
 * into a message. PersonalizeThread runs the one step that request.step names and leaves its
 * results in the request; it does not advance step, which is the caller's part. The PIN step
 * selects the token on request.handle, and the recovery step relies on that selection, so the
 * steps must run in order on the same request. PersonalizeFailureText then reads the results.
 */
#include "account/personalize/pin_personalization.h"

#include <chrono>
#include <thread>

#include "account/minidriver_policy.h"
#include "account/strings.h"
#include "token/card/card_support.h"
#include "token/features/personalization_data.h"
#include "token/text.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"
#include "vault/vault_client.h"

// The order decides which reason is shown: an expired PIN typed again gives 3147 even when the
// confirmation differs too. Sizes are in UTF-8 bytes, so four letters of two bytes each count as
// 8.
std::wstring NewPinProblem(std::string_view newPin, std::string_view confirmation, std::string_view oldPin,
                           bool pinExpired) {
    std::wstring message;
    if (!CheckPinComplexity(newPin, &message)) return message;
    // The token keeps only its first bytes: a longer PIN would be cut silently.
    if (newPin.size() > Varnock::kMaxPinLength) return LoadFormattedString(3111, Varnock::kMaxPinLength);
    if (pinExpired && newPin == oldPin) return LoadFormattedString(3147);
    if (newPin != confirmation) return LoadFormattedString(3112);
    return {};
}

// Code "49" with number "5551234" gives "+49 5551234"; an empty code or "+1" gives "5551234".
std::string RecoveryPhone(const std::wstring& code, const std::wstring& number) {
    if (code.empty() || code == L"+1") return Varnock::WideToUtf8(number);
    std::wstring value = code.front() == L'+' ? code : L"+" + code;
    return Varnock::WideToUtf8(value + L" " + number);
}

int RegisterWithManagementServer(Varnock::Token& token, const std::string& policy, const std::string& host,
                                 int port, int retryMs) {
    Varnock::VaultClient client;
    {
        // The lock covers only the connection and is released at the end of this block, before the
        // requests and their waits.
        Varnock::StateLockGuard lock(client.SessionLock());
        const int rc = client.ConnectUnlocked(host, port, 5000);
        if (rc != 0) return rc;
    }
    Varnock::TokenVaultAccess access(token);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string text;
        uint8_t status = 0;
        const int rc = client.RequestManagementPolicy(access, policy, text, status, "");
        // An answer was received: a status other than 0 is a refusal and becomes an error code.
        // Only kErrorNoMoreFiles leads to another attempt; with the default wait, five such
        // answers take at least five seconds.
        if (rc == 0) return status != 0 ? Varnock::kErrorNotSupported : 0;
        if (rc != Varnock::kErrorNoMoreFiles) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
    }
    return Varnock::kErrorNoMoreFiles;
}

namespace {

// The copy is an ordinary string that the secure type no longer protects, so the locals that
// receive it below are wiped on exit.
std::string Plain(const Platform::SecureString& secret) {
    return std::string(secret.data(), secret.size());
}

}  // namespace

void PersonalizeThread(PersonalizeRequest& request) {
    // Reset first, or a retry that gets past registration would still report the earlier failure.
    request.registrationResult = 0;
    if (request.step == 0) {
        request.tokenResult = request.handle.SelectById(request.token);
        if (request.tokenResult != 0) return;
        if (!request.registrationPolicy.empty()) {
            request.registrationResult = RegisterWithManagementServer(
                request.handle, request.registrationPolicy, request.managementServer, request.managementPort);
            // tokenResult is 0 at this point, which lets PersonalizeFailureText get past the
            // token's codes to the registration's.
            if (request.registrationResult != 0) return;
        }
        Varnock::TokenSession session(request.handle, 0);
        request.pinTriesLeft = 10;
        if (!request.oldPin.empty()) {
            std::string old = Plain(request.oldPin);
            Platform::WipeSecretOnExit<std::string> wipe(old);
            request.tokenResult = request.handle.VerifyPin(old, request.pinTriesLeft);
            if (request.tokenResult != 0) return;
        }
        Varnock::PersonalizationData data;
        data.newPin = Plain(request.newPin);
        // With the old PIN this is a PIN change: no description, nothing else written.
        if (request.oldPin.empty()) data.description = request.name;
        request.tokenResult = request.handle.Personalize(data);
        return;
    }
    if (request.step == 1) {
        Varnock::TokenSession session(request.handle, 0);
        // The PIN step has already set this PIN, so it now serves to verify and is also passed
        // along with the name, e-mail and phone.
        std::string pin = Plain(request.newPin);
        Platform::WipeSecretOnExit<std::string> wipe(pin);
        request.tokenResult = request.handle.VerifyPin(pin, request.pinTriesLeft);
        if (request.tokenResult != 0) return;
        Varnock::PersonalizationData data;
        data.newPin = pin;
        data.description = request.name;
        data.groupText8C = request.email;
        data.groupText8D = request.phone;
        request.tokenResult = request.handle.Personalize(data);
        // Success therefore also requires that the token accepts the PIN after the data was
        // written.
        if (request.tokenResult == 0) request.tokenResult = request.handle.VerifyPin(pin);
    }
}

// The token's result comes first, and registration is looked at only when that is 0. For result 10
// the message depends on the tries: 1 and 0 have texts of their own, while 3 left gives entry 3114
// with the number 3.
std::wstring PersonalizeFailureText(const PersonalizeRequest& request, int& code) {
    code = request.tokenResult;
    switch (request.tokenResult) {
        case 0:
            break;
        case -2:
            return LoadFormattedString(3101);
        case 4:
            return LoadFormattedString(3116);
        case 10:
            if (request.pinTriesLeft == 1) return LoadFormattedString(3113);
            if (request.pinTriesLeft == 0) return LoadFormattedString(3115);
            return LoadFormattedString(3114, request.pinTriesLeft);
        default:
            return LoadFormattedString(3117);
    }
    code = request.registrationResult;
    if (code != 0) return LoadFormattedString(3108, request.kindTerm);
    return {};
}
