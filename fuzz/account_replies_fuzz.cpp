// Fuzz target for the account service's form replies: any server, or anything
// between, can answer an enrolment step with any bytes. The reply is read
// into the form map and then judged as each wizard step judges it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "account/service/account_form.h"
#include "account/enrolment/enrolment_outcome.h"
#include "account/enrolment/enrolment_rules.h"
#include "platform/secure_memory.h"

namespace {

// Aborts instead of using assert, which would vanish in a build with NDEBUG; the fuzzer records
// the abort as a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

// The view borrows the map's storage, so the form must outlive it unchanged. A missing key and an
// empty value look the same here.
std::string_view ValueOf(const FormMap& form, const char* key) {
    auto it = form.find(key);
    return it == form.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The map starts with an entry so that the check after parsing also proves that old content is
    // dropped: empty text must leave an empty map.
    FormMap reply{{"stale", Platform::SecureString("x")}};
    ParseFormReply(text, reply);
    Check(text.empty() == reply.empty());
    // Text with n ampersands holds at most n + 1 pairs: "a=1&b=2" has one, so at most two entries.
    size_t pairs = 1;
    for (char c : text) pairs += c == '&';
    Check(reply.size() <= pairs);

    FormMap kept;
    Platform::SecureString pending("pending");
    EnrolmentOutcome outcome;
    // An outcome that shows an error must come from a reply that has the Error key; a key with an
    // empty value passes through the count.
    if (TakeFailureOutcome(reply, kept, pending, outcome) && outcome.action == EnrolmentOutcome::kShowError) {
        Check(!ValueOf(reply, "Error").empty() || reply.count("Error") == 1);
    }
    // The answers are dropped: these calls only have to return for each kind, whatever the reply
    // holds.
    for (int kind = 3; kind <= 10; ++kind) (void)SoftTokenReplyPasses(kind, reply);
    for (int kind = 3; kind <= 8; ++kind) (void)UsbTokenReplyPasses(kind, reply);
    (void)ReplyErrorCode(reply);

    uint32_t counter = 0;
    const std::string_view cnt = ValueOf(reply, "cnt");
    // An accepted counter has one to eight characters.
    if (ParseReplyCounter(cnt, counter)) Check(!cnt.empty() && cnt.size() <= 8);
    const std::string_view softToken = ValueOf(reply, "softtoken");
    if (ValidReplySoftToken(softToken, "", {})) Check(softToken.size() == 10);
    for (const std::string& question : ParseQuestionList(ValueOf(reply, "QuestionList")))
        Check(question.find('"') == std::string::npos);

    // Both flag values are tried, and each route gets a fresh map, so nothing kept by one call can
    // affect the next.
    for (bool flag : {false, true}) {
        FormMap keptSoft;
        const StatusRoute soft = RouteSoftTokenStatus(reply, flag, keptSoft);
        Check(soft.page >= 0 && soft.end_code >= 0);
        FormMap keptUsb;
        const StatusRoute usb = RouteUsbTokenStatus(reply, flag, keptUsb);
        Check(usb.page >= 0 && usb.end_code >= 0);
    }
    return 0;
}
