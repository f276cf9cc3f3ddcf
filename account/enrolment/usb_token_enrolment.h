// The working half of the USB-token account wizard, apart from its window:
// the request each confirmed page builds, the worker's exchange with the
// account web service, and what the wizard does with the result. No PIN is
// ever sent: only its hint goes with the status query.
#pragma once

#include <string>

#include "account/service/account_form.h"
#include "account/enrolment/enrolment_outcome.h"
#include "vault/callbacks.h"

class UsbTokenEnrolment {
public:
    std::string token_hex;  // the token's stored identifier, ten hex digits
    std::string account;    // e-mail address; may be empty
    std::string pin_hint;   // decimal PIN hint; empty when no PIN was given
    FormMap request;        // the next request, then its reply
    FormMap kept;           // kept for the whole run
    int kind = 0;           // the running or last request kind (1 to 8)

    // Sets the PIN hint from a PIN (nothing for an empty one).
    void SetPin(std::string_view pin);

    // User-interface thread, after the page's checks: the request kind of
    // `page` (1 for the status query), or 0 when the page sends nothing.
    int BuildRequest(int page, const PageInput& input);
    // Worker thread. A `cancel` poll that says stop ends the request at once.
    void RunRequest(const Varnock::CancelPoll* cancel = nullptr);
    // User-interface thread, after the worker.
    EnrolmentOutcome TakeResult(Platform::SecureString& pending_message);
};
