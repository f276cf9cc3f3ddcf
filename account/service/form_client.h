// The client of the account web service: one blocking form POST to one of
// the service's scripts, the reply read back into the same map.
#pragma once

#include <cstdint>
#include <string>

#include "account/service/account_form.h"
#include "vault/callbacks.h"

// Failure codes of PostAccountForm, in the HTTP service's numbering.
enum AccountFormError : uint32_t {
    kFormErrorNotConfigured = 1610,  // no usable service address or request key in the deployment
    kFormErrorTimeout = 12002,
    kFormErrorInternal = 12004,
    kFormErrorInvalidUrl = 12005,
    kFormErrorNameNotResolved = 12007,
    kFormErrorCancelled = 12017,  // the caller's cancel poll asked to stop
    kFormErrorCannotConnect = 12029,
    kFormErrorConnectionError = 12030,
    kFormErrorInvalidServerResponse = 12152,
    kFormErrorSecureFailure = 12175,
};

// Posts `form` plus "hashmarker" to the path prefix followed by `script` on
// the service (string 3206), HTTPS with the server's certificate verified
// unless the address says http. With `use_proxy` the proxy found for the
// service's host and port is used, and when the request cannot be sent
// through it, one direct attempt follows. 0 when a reply arrived, whatever
// its HTTP status: `form` then holds the reply's fields. Otherwise a code
// above and `form` is empty. Blocks; no body is ever logged. A `cancel` poll
// is asked several times a second; when it says stop, the exchange ends at
// once with kFormErrorCancelled (no direct attempt follows).
uint32_t PostAccountForm(FormMap& form, bool use_proxy, const std::string& script,
                         const Varnock::CancelPoll* cancel = nullptr);

// How long one exchange may take: the connection (proxy tunnel and TLS
// included), a silence while waiting for or reading the reply, and the whole.
struct AccountFormTimeouts {
    long connect_ms = 60000;
    long stall_seconds = 30;
    long total_ms = 180000;
};
// Tests shorten them; returns the previous ones.
AccountFormTimeouts SetAccountFormTimeouts(const AccountFormTimeouts& timeouts);

// The code for a failed transfer (a CURLcode), kept apart for a table test.
uint32_t FormErrorFromCurl(int curl_code);
