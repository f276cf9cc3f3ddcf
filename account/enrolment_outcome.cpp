/*
 * Gives both wizards their shared access to page input and their shared failure handling. A
 * wizard's TakeResult calls TakeFailureOutcome first and goes on only when it returns false.
 */
#include "account/enrolment_outcome.h"

const Platform::SecureString& PageInput::Text(int control) const {
    // The shared empty value lets a missing control return a reference that stays valid.
    static const Platform::SecureString kEmpty;
    auto it = texts.find(control);
    return it == texts.end() ? kEmpty : it->second;
}

bool TakeFailureOutcome(const FormMap& reply, FormMap& kept, Platform::SecureString& pending_message,
                        EnrolmentOutcome& out) {
    // Kept before any failure test, so the next request carries the newest values even when this
    // reply reports an error.
    for (const char* key : {"EncData", "Trigger"})
        if (auto it = reply.find(key); it != reply.end()) kept[key] = it->second;
    if (auto it = reply.find("Error"); it != reply.end()) {
        out.action = EnrolmentOutcome::kShowError;
        out.text = std::string(it->second);
        return true;
    }
    // The order sets the priority: the service's own error text, then the stored server message,
    // then the bare code. The code is filled in before the message is tested, so a message outcome
    // carries it too.
    out.code = ReplyErrorCode(reply);
    if (!pending_message.empty()) {
        out.action = EnrolmentOutcome::kShowServerMessage;
        out.text = std::string(pending_message);
        pending_message.clear();
        return true;
    }
    if (out.code != 0) {
        out.action = EnrolmentOutcome::kShowNetworkError;
        return true;
    }
    return false;
}
