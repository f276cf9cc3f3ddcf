// The working half of the soft-token enrolment wizard, apart from its
// window: the request each confirmed page builds, the worker's exchange with
// the account web service and the vault client, and what the wizard does
// with the result. The wizard calls BuildRequest and TakeResult on the
// user-interface thread and RunRequest on its worker thread, never two at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "account/service/account_form.h"
#include "account/enrolment/enrolment_outcome.h"
#include "account/enrolment/enrolment_rules.h"
#include "platform/secure_memory.h"
#include "vault/callbacks.h"

namespace Varnock {
class VaultClient;
}

class SoftTokenEnrolment {
public:
    // The vault server that serves soft tokens (string 3191 and its port).
    SoftTokenEnrolment(Varnock::VaultClient& vault, std::string vault_host, int vault_port);

    std::string token_hex;      // ten hex digits; empty for a new soft token
    std::string account;        // e-mail address
    bool other_server = false;  // the soft token belongs to another server than the vault host
    std::string device;         // string 3193
    FormMap request;            // the next request, then its reply
    FormMap local;              // kept for the whole run
    int kind = 0;               // the running or last request kind
    // Set by the user-interface thread when the user cancels during a
    // request: the worker then writes no soft token and changes no PIN.
    std::atomic<bool> stop{false};

    const std::string& VaultHost() const { return vault_host_; }
    int VaultPort() const { return vault_port_; }
    bool ResetPending() const { return local.count("reset_pin") != 0; }

    // Takes a status reply given at construction as the last reply, and its
    // "EncData" into the kept values.
    void AdoptStatusReply(const FormMap& reply);

    // User-interface thread, after the page's checks: the request of `page`
    // (1 for the status query) and its kept values.
    void BuildRequest(int page, const PageInput& input);
    // Worker thread. A `cancel` poll that says stop ends the account
    // service's request at once.
    void RunRequest(const Varnock::CancelPoll* cancel = nullptr);
    // User-interface thread, after the worker: what happens next. Takes the
    // server message the vault client stored meanwhile (emptied).
    EnrolmentOutcome TakeResult(Platform::SecureString& pending_message);

    // The login counter of the soft token `hex` on this computer ("%X"), or
    // "00000000" when it is not here.
    std::string SoftTokenCounterHex(const std::string& hex);
    // Accounts with "@" of the vault host's soft tokens, newest first, joined by ",".
    std::string CollectExistingEmails();

private:
    // Creates the soft token a reply names, after checking its "softtoken"
    // and "cnt". 0, 87 for a reply that may not be written, or the store's code.
    uint32_t CreateFromReply(const Platform::SecureString& pin, bool overwrite);

    Varnock::VaultClient& vault_;
    std::string vault_host_;
    int vault_port_;
};

// The computer's host name (at most 255 bytes); empty when unreadable.
std::string GetHostNameString();
