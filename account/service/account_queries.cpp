/*
 * Asks the account web service for the state of a soft token or a USB token. The request builders
 * leave out empty optional fields; the query functions hand the map to PostStatusQuery, which
 * posts it and returns the same map holding the reply. A caller therefore looks for "err" in the
 * result instead of a separate return code. The two shortest queries need no more than a token id.
 */
#include "account/service/account_queries.h"

#include "account/service/form_client.h"

namespace {

// `form` is a copy that PostAccountForm empties and refills, so the request's fields do not linger
// in the result. After a failed post "err" is the sole entry; after a reply without "Status" it
// stands beside the reply's fields and replaces an "err" among them. A "Status" with an empty
// value counts as present.
FormMap PostStatusQuery(FormMap form, const char* script, const Varnock::CancelPoll* cancel) {
    const uint32_t result = PostAccountForm(form, true, script, cancel);
    if (result != 0) {
        form["err"] = FormatErrorCode(result);
    } else if (form.find("Status") == form.end()) {
        form["err"] =
            FormatErrorCode(kReplyMissingField);  // also beside an "Error" text, which is shown first
    }
    return form;
}

}  // namespace

FormMap SoftTokenQueryRequest(const std::string& token_hex, std::string_view enc_data, bool reset_pending) {
    FormMap form;
    if (!enc_data.empty()) form["EncData"] = enc_data;
    form["softtoken"] = token_hex;
    form["v"] = "2";
    if (reset_pending) form["ResetPIN"] = "1";
    return form;
}

FormMap UsbTokenQueryRequest(const std::string& token_hex, std::string_view enc_data,
                             const std::string& email, const std::string& pin_hint) {
    FormMap form;
    if (!enc_data.empty()) form["EncData"] = enc_data;
    if (!email.empty()) form["email"] = email;
    if (!pin_hint.empty()) form["PINHint"] = pin_hint;
    form["usbtoken"] = token_hex;
    return form;
}

FormMap QuerySoftToken(const std::string& token_hex, std::string_view enc_data, bool reset_pending,
                       const Varnock::CancelPoll* cancel) {
    return PostStatusQuery(SoftTokenQueryRequest(token_hex, enc_data, reset_pending), "query-soft-token.php",
                           cancel);
}

FormMap QuerySoftTokenStatus(const Varnock::SoftTokenListEntry& entry, const Varnock::CancelPoll* cancel) {
    return QuerySoftToken(FormatTokenIdHex(entry.token_id), {}, false, cancel);
}

FormMap QueryUsbToken(const std::string& token_hex, std::string_view enc_data, const std::string& email,
                      const std::string& pin_hint, const Varnock::CancelPoll* cancel) {
    return PostStatusQuery(UsbTokenQueryRequest(token_hex, enc_data, email, pin_hint), "query-usb-token.php",
                           cancel);
}

FormMap QueryUsbTokenStatus(const Varnock::TokenId& id, const Varnock::CancelPoll* cancel) {
    return QueryUsbToken(FormatTokenIdHex(id), {}, {}, {}, cancel);
}
