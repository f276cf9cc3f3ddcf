// What both enrolment wizards share between their windows and their
// requests: the inputs of a confirmed page and what happens after a request.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "account/service/account_form.h"
#include "account/enrolment/enrolment_rules.h"
#include "platform/secure_memory.h"

// The texts (UTF-8) and choices of a confirmed page's controls.
struct PageInput {
    std::map<int, Platform::SecureString> texts;  // by control identifier
    bool voice_call = true;                       // radio 219 checked
    bool question_chosen = false;                 // the question list's selection is not its first item
    const Platform::SecureString& Text(int control) const;
};

// What the wizard does once a request has ended.
struct EnrolmentOutcome {
    enum Action {
        kShowError,          // warning with `text` (the service's "Error"), then the page again
        kShowServerMessage,  // the vault server's `text`, a warning when `code` is not 0, then the page again
        kShowNetworkError,   // warning 3214, then the page again
        kRouteStatus,        // apply `route`
        kShowPage,           // show `page`
        kQueryStatus,        // confirm page 1: the status query
    };
    Action action = kShowNetworkError;
    std::string text;
    uint32_t code = 0;
    int page = 0;
    StatusRoute route;
};

// The fields of an account or verification step, numbered as the soft-token
// wizard's pages 5 (create the account) to 10 (e-mail code); the USB-token
// wizard's pages are two lower. `account` is the account's e-mail address.
// False for any other page (nothing added).
bool AddAccountStepFields(int page, const PageInput& in, const std::string& token_hex,
                          const std::string& account, FormMap& request);

// The first steps after any request: keeps the reply's "EncData" and
// "Trigger", then picks the service's "Error" text, the vault server's
// pending message (taken and emptied) or a failure code. False when the
// request succeeded and the caller decides by its kind.
bool TakeFailureOutcome(const FormMap& reply, FormMap& kept, Platform::SecureString& pending_message,
                        EnrolmentOutcome& out);
