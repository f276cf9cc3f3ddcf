/*
 * Translates a confirmed page into request fields and a finished request into the wizard's next
 * action.
 */
#include "account/enrolment/enrolment_outcome.h"

const Platform::SecureString& PageInput::Text(int control) const {
    // Static, so that the reference returned for a missing control stays valid.
    static const Platform::SecureString kEmpty;
    auto it = texts.find(control);
    return it == texts.end() ? kEmpty : it->second;
}

bool AddAccountStepFields(int page, const PageInput& in, const std::string& token_hex,
                          const std::string& account, FormMap& request) {
    switch (page) {
        case 5:
            request["name"] = in.Text(kCtlName);
            request["email"] = in.Text(kCtlEmail);
            request["country_code"] = in.Text(kCtlDialCode);
            request["phone"] = in.Text(kCtlPhone);
            if (in.question_chosen) {
                request["question"] = in.Text(kCtlQuestion);
                request["answer"] = in.Text(kCtlAnswer);
            }
            break;
        case 6:
            request["country_code"] = in.Text(kCtlDialCode);
            // This step's field is "Phone", while account creation sends "phone"; the keys differ
            // in case.
            request["Phone"] = in.Text(kCtlPhone);
            request["VerifyMethod"] = in.voice_call ? "1" : "2";
            request["v"] = "1";
            break;
        case 7:
        case 10:
            request["UserCode"] = in.Text(kCtlCode);
            break;
        case 8:
            request["Answer"] = in.Text(kCtlAnswer);
            break;
        case 9:
            break;
        default:
            return false;
    }
    // Every step names the token; the question and e-mail steps the account too.
    request["softtoken"] = token_hex;
    // Page 10 thus adds UserCode, softtoken and email, while page 7 adds only the first two.
    if (page >= 8) request["email"] = account;
    return true;
}

bool TakeFailureOutcome(const FormMap& reply, FormMap& kept, Platform::SecureString& pending_message,
                        EnrolmentOutcome& out) {
    // A key the reply lacks keeps its earlier value in kept.
    for (const char* key : {"EncData", "Trigger"})
        if (auto it = reply.find(key); it != reply.end()) kept[key] = it->second;
    // The service's own text wins over everything else, and out.code is then left as it was.
    if (auto it = reply.find("Error"); it != reply.end()) {
        out.action = EnrolmentOutcome::kShowError;
        out.text = std::string(it->second);
        return true;
    }
    // Set before the pending message is checked, because the code decides whether that message is
    // a warning.
    out.code = ReplyErrorCode(reply);
    if (!pending_message.empty()) {
        out.action = EnrolmentOutcome::kShowServerMessage;
        out.text = std::string(pending_message);
        // Emptied once copied, so the next request cannot show it again.
        pending_message.clear();
        return true;
    }
    if (out.code != 0) {
        out.action = EnrolmentOutcome::kShowNetworkError;
        return true;
    }
    return false;
}
