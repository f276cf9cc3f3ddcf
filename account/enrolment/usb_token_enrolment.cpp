/*
 * Runs the USB-token account wizard one request at a time, without touching the vault's token
 * store. BuildRequest fills request and kept from a page, RunRequest swaps the request for the
 * service's reply, and TakeResult turns the reply into the next action. They must run in that
 * order because they share request, kept and kind.
 */
#include "account/enrolment/usb_token_enrolment.h"

#include "account/service/account_queries.h"
#include "account/service/form_client.h"
#include "vault/pin_hint.h"

namespace {

// Gives an empty view for a missing key. The view points into the map, so the entry must not
// change while it is in use.
std::string_view KeptText(const FormMap& kept, const char* key) {
    auto it = kept.find(key);
    return it == kept.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

void UsbTokenEnrolment::SetPin(std::string_view pin) {
    // An empty PIN clears the hint instead of hinting at an empty text. BuildRequest copies the
    // hint into kept, so a PIN set later counts only from the next build.
    pin_hint = pin.empty() ? std::string() : FormatErrorCode(Varnock::ComputePinHint(pin));
}

int UsbTokenEnrolment::BuildRequest(int page, const PageInput& in) {
    request.clear();
    for (const char* key : {"EncData", "Trigger"})
        if (auto it = kept.find(key); it != kept.end()) request[key] = it->second;
    kept["usbtoken"] = token_hex;
    kept["softtoken"] = token_hex;
    kept["email"] = account;
    kept["PINHint"] = pin_hint;

    switch (page) {
        case 1:
            break;
        case 2:
            account = std::string(in.Text(kCtlEmail));
            kept["email"] = account;
            break;
        default:
            // The later pages share their field rules with the soft-token wizard, whose numbers
            // are two higher: page 3 here is step 5 there, and page 8 is step 10. On a return of
            // 0, kind keeps its old value but request has already been cleared and rebuilt, so
            // RunRequest must not follow.
            if (!AddAccountStepFields(page + 2, in, token_hex, account, request)) return 0;
            break;
    }
    kind = page;
    return kind;
}

void UsbTokenEnrolment::RunRequest(const Varnock::CancelPoll* cancel) {
    // Both kinds send the same query; kind 2 differs only in the e-mail the user has just typed.
    if (kind == 1 || kind == 2) {
        request = QueryUsbToken(std::string(KeptText(kept, "usbtoken")), KeptText(kept, "EncData"),
                                std::string(KeptText(kept, "email")), std::string(KeptText(kept, "PINHint")),
                                cancel);
        return;
    }
    const char* script = UsbTokenScript(kind);
    // An empty script name marks a kind that has no form to post, so it ends as an error without
    // any exchange.
    if (script[0] == '\0') {
        request.clear();
        request["err"] = FormatErrorCode(kUnknownRequestKind);
        return;
    }
    const uint32_t result = PostAccountForm(request, true, script, cancel);
    MarkReplyFailure(result, UsbTokenReplyPasses(kind, request), request);
}

EnrolmentOutcome UsbTokenEnrolment::TakeResult(Platform::SecureString& pending_message) {
    EnrolmentOutcome out;
    if (TakeFailureOutcome(request, kept, pending_message, out)) return out;
    switch (kind) {
        case 1:
            out.action = EnrolmentOutcome::kRouteStatus;
            // Only kind 1 routes on the status. Kind 2 falls to the default branch and asks for
            // another status query.
            out.route = RouteUsbTokenStatus(request, !account.empty(), kept);
            break;
        case 4:
            out.action = EnrolmentOutcome::kShowPage;
            out.page = 5;
            break;
        case 7:
            out.action = EnrolmentOutcome::kShowPage;
            out.page = 8;
            break;
        default:
            out.action = EnrolmentOutcome::kQueryStatus;
            break;
    }
    return out;
}
