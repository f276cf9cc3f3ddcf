// The working half of the PIN personalization dialog, apart from its window:
// the request its worker receives, the checks of a new PIN and of the phone
// value, the worker itself (registration with the management server, the PIN
// step and the recovery step, on a token handle of its own) and the message
// that reports a failed step.
#pragma once

#include <string>
#include <string_view>

#include "platform/secure_memory.h"
#include "token/handle/token_handle.h"
#include "token/token_id.h"

struct PersonalizeRequest {
    int step = 0;  // 0 the PIN step, 1 the recovery step, 2 done
    Varnock::TokenId token;
    std::wstring kindTerm;
    std::string name;
    Platform::SecureString oldPin;  // change mode only
    Platform::SecureString newPin;
    std::string email;
    std::string phone;
    std::string registrationPolicy;  // empty: no registration
    std::string managementServer;
    int managementPort = 443;
    int tokenResult = -2;
    int registrationResult = 0;
    int pinTriesLeft = 0;
    Varnock::Token handle;  // the worker's own
};

// The reason a new PIN is refused (empty when it is taken): the policy's
// rules, a PIN longer than the token keeps (3111 with that limit, whatever
// the policy allows), 3147 for an expired PIN given again, 3112 when the
// confirmation differs.
std::wstring NewPinProblem(std::string_view newPin, std::string_view confirmation, std::string_view oldPin,
                           bool pinExpired);

// The phone value stored on the token: the number alone for no code or
// "+1"; otherwise the code (with "+" put in front when missing), a space and
// the number.
std::string RecoveryPhone(const std::wstring& code, const std::wstring& number);

// Registers the token with the management server under the policy: a vault
// client of its own, up to five requests `retryMs` apart while the server
// answers 18. 0, 50 when the policy was refused, or the failure.
int RegisterWithManagementServer(Varnock::Token& token, const std::string& policy, const std::string& host,
                                 int port, int retryMs = 1000);

// The worker: one step of the request.
void PersonalizeThread(PersonalizeRequest& request);

// The warning for a failed step (empty when the step succeeded), and the
// code to act on (0 when it succeeded).
std::wstring PersonalizeFailureText(const PersonalizeRequest& request, int& code);
