/*
 * Runs one step of the soft-token wizard at a time. BuildRequest turns a confirmed page into
 * request fields and sets kind, RunRequest performs that kind against the account service or the
 * vault and leaves the reply in the same request map, and TakeResult reads the reply and picks the
 * next action. The three must run in that order, since each reads what the one before left in
 * request, local and kind. Values that outlive one exchange, such as the PINs and "EncData", stay
 * in local.
 */
#include "account/enrolment/soft_token_enrolment.h"

#include <unistd.h>

#include <cstdio>

#include "account/service/account_queries.h"
#include "account/service/form_client.h"
#include "vault/pin_hint.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/vault_client.h"

namespace {

// The user cancelled (the smart-card service's code for it).
constexpr uint32_t kErrorCancelled = 0x8010006E;

// Gives the hint in the text form a form field needs. On pages 3 and 4 this hint goes into the
// request while the PIN itself stays in local.
std::string PinHint(std::string_view pin) {
    return FormatErrorCode(Varnock::ComputePinHint(pin));
}

// Looks a key up without inserting it, which operator[] would do; that matters because the
// presence of "err", "Error" or "softtoken" steers the flow. The pointer refers into the map and
// holds only until that entry is erased or the map is replaced.
const Platform::SecureString* Find(const FormMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string GetHostNameString() {
    char name[256] = {};
    // The buffer starts zeroed and its last byte is withheld from the call, so the name stays
    // terminated even when it is cut short.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

// The vault client is held by reference and must outlive this object.
SoftTokenEnrolment::SoftTokenEnrolment(Varnock::VaultClient& vault, std::string vault_host, int vault_port)
    : vault_(vault), vault_host_(std::move(vault_host)), vault_port_(vault_port) {}

void SoftTokenEnrolment::AdoptStatusReply(const FormMap& reply) {
    // Leaves request as RunRequest would after a status query, so TakeResult can work on it next.
    request = reply;
    if (const auto* enc = Find(reply, "EncData")) local["EncData"] = *enc;
}

// Compares parsed identifiers, so differences in how the hex is written don't matter.
std::string SoftTokenEnrolment::SoftTokenCounterHex(const std::string& hex) {
    const Varnock::TokenId id = Varnock::ParseTokenId(hex);
    for (const Varnock::SoftTokenListEntry& entry : vault_.ListSoftTokens("", 443)) {
        if (entry.token_id == id) {
            // Room for eight hex digits and the terminator, the longest form of a 32-bit value.
            // The number isn't padded: a counter of 26 gives "1A", while only the fallback below
            // has eight digits.
            char text[9];
            std::snprintf(text, sizeof(text), "%X", entry.login_counter);
            return text;
        }
    }
    return "00000000";
}

std::string SoftTokenEnrolment::CollectExistingEmails() {
    std::string joined;
    for (const Varnock::SoftTokenListEntry& entry : vault_.ListSoftTokens(vault_host_, vault_port_)) {
        // Entries without an "@" are skipped before the separator is added, so the list never gets
        // an empty item or a leading comma.
        if (entry.account.find('@') == std::string::npos) continue;
        if (!joined.empty()) joined += ',';
        joined += entry.account;
    }
    return joined;
}

// Starts from an empty request, so no field of the last reply is sent back except "EncData" and
// "Trigger", which are restored from local. The identifier and e-mail in local are refreshed from
// the members before the page's own input may replace them.
void SoftTokenEnrolment::BuildRequest(int page, const PageInput& in) {
    request.clear();
    for (const char* key : {"EncData", "Trigger"})
        if (const auto* value = Find(local, key)) request[key] = *value;
    local["softtoken"] = token_hex;
    local["email"] = account;

    switch (page) {
        case 2:
            // Page 2 adds no request fields of its own: RunRequest takes these values from local
            // for the PIN change in the vault. The typed e-mail goes into local only and account
            // keeps its value.
            local["oldpin"] = in.Text(kCtlOldPin);
            local["email"] = in.Text(kCtlEmail);
            local["pin"] = in.Text(kCtlNewPin);
            local["pin2"] = in.Text(kCtlConfirmPin);
            break;
        case 3:
            // Unlike page 2, this page changes account itself, because the new soft token is
            // created for it and later pages send it.
            account = std::string(in.Text(kCtlEmail));
            local["email"] = account;
            local["pin"] = in.Text(kCtlNewPin);
            local["pin2"] = in.Text(kCtlConfirmPin);
            request["email"] = account;
            request["PINHint"] = PinHint(local["pin"]);
            request["device"] = device;
            request["device_name"] = GetHostNameString();
            request["ExistingEmails"] = CollectExistingEmails();
            break;
        case 4:
            // Storing "reset_pin" is what makes ResetPending true. It stays in local across the
            // following requests until RunRequest has re-created the soft token with it.
            local["reset_pin"] = in.Text(kCtlNewPin);
            local["pin2"] = in.Text(kCtlConfirmPin);
            request["email"] = account;
            request["softtoken"] = token_hex;
            request["cnt"] = SoftTokenCounterHex(token_hex);
            request["PINHint"] = PinHint(local["reset_pin"]);
            request["device"] = device;
            request["device_name"] = GetHostNameString();
            request["v"] = "2";
            break;
        default:
            AddAccountStepFields(page, in, token_hex, account, request);
            break;
    }
    // Set last; RunRequest and TakeResult both branch on it, so it must still name this page when
    // they run.
    kind = page;
}

// Works on the reply in request, so it must run after the exchange. Nothing is written unless the
// identifier and the counter are both present and valid. With overwrite false it serves a new soft
// token, with true the re-creation after a reset.
uint32_t SoftTokenEnrolment::CreateFromReply(const Platform::SecureString& pin, bool overwrite) {
    const auto* hex = Find(request, "softtoken");
    const auto* cnt = Find(request, "cnt");
    uint32_t counter = 0;
    // Checked before anything is written: a reply may name only this
    // wizard's soft token or one this computer does not hold.
    if (hex == nullptr || cnt == nullptr ||
        !ValidReplySoftToken(*hex, token_hex, Varnock::EnumerateSoftTokenFiles()) ||
        !ParseReplyCounter(*cnt, counter))
        return kReplyMissingField;
    // The last look at stop before the write. A cancel that comes after this point no longer holds
    // the creation back.
    if (stop.load()) return kErrorCancelled;
    const auto* email = Find(local, "email");
    const int rc = vault_.CreateSoftToken(vault_host_, vault_port_, Varnock::ParseTokenId(*hex), counter,
                                          email ? std::string(*email) : std::string(), pin, "", overwrite);
    return static_cast<uint32_t>(rc);
}

void SoftTokenEnrolment::RunRequest(const Varnock::CancelPoll* cancel) {
    uint32_t failure = 0;
    // Read once up front, so the whole run works from one answer even though a successful
    // re-creation erases "reset_pin".
    const bool reset_pending = ResetPending();
    switch (kind) {
        case 1: {
            const auto* enc = Find(local, "EncData");
            // The reply replaces the request here. The query's inputs come from local, which
            // BuildRequest must have filled.
            request = QuerySoftToken(std::string(local["softtoken"]), enc ? std::string_view(*enc) : "",
                                     reset_pending, cancel);
            const auto* status = Find(request, "Status");
            if (Find(request, "err") == nullptr && Find(request, "Error") == nullptr && status != nullptr &&
                *status == kStatusActive && reset_pending) {
                // "Active" while a reset is pending: the soft token must be re-created now.
                failure = CreateFromReply(local["reset_pin"], true);
                // Erased only on success. After a failure the PIN remains, so the next status
                // query that reports the active state tries the re-creation again; after a success
                // later queries leave the new soft token alone.
                if (failure == 0) local.erase("reset_pin");
            }
            break;
        }
        case 2: {
            // The PIN change happens wholly inside the vault call below, so this is the only point
            // where a cancel can prevent it.
            if (stop.load()) {
                failure = kErrorCancelled;
                break;
            }
            const int rc =
                vault_.ChangeSoftTokenPassPhrase(Varnock::ParseTokenId(local["softtoken"]), local["oldpin"],
                                                 local["pin"], std::string(local["email"]), "");
            failure = static_cast<uint32_t>(rc);
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10: {
            const uint32_t result = PostAccountForm(request, true, SoftTokenScript(kind), cancel);
            // Must come before the check for "err" and "Error", which decides whether the reply is
            // used any further.
            MarkReplyFailure(result, SoftTokenReplyPasses(kind, request), request);
            // A failed exchange ends here, before any soft token is written. The reply is left as
            // it is for TakeResult to report.
            if (Find(request, "err") != nullptr || Find(request, "Error") != nullptr) break;
            // The wizard takes a reply's "softtoken" as its own, and may write
            // or later delete its file: only one it may act on is accepted.
            if (const auto* hex = Find(request, "softtoken");
                hex != nullptr && !ValidReplySoftToken(*hex, token_hex, Varnock::EnumerateSoftTokenFiles())) {
                // A reply without "softtoken" passes this check, since not every kind needs one.
                // For kind 3 CreateFromReply then turns the missing field into this same failure.
                failure = kReplyMissingField;
            } else if (kind == 3) {
                // A new soft token is never written over an existing one, hence overwrite is false
                // here and true in the two reset paths.
                failure = CreateFromReply(local["pin"], false);
            } else if (kind == 7 && reset_pending && request["result"] == "1" && Find(request, "softtoken") &&
                       Find(request, "cnt")) {
                // Kind 7 re-creates at once only if a reset is pending, "result" is "1" and both
                // fields came back. Otherwise "reset_pin" stays, and a later status query can
                // still finish the reset.
                failure = CreateFromReply(local["reset_pin"], true);
                if (failure == 0) local.erase("reset_pin");
            }
            break;
        }
        default:
            failure = kUnknownRequestKind;
            break;
    }
    // Local failures travel in the same field as the service's, so TakeResult handles both through
    // one path. Zero means success and leaves the reply untouched.
    if (failure != 0) request["err"] = FormatErrorCode(failure);
}

// Failures are dealt with first, so token_hex and the routing change only after a good reply.
// Kinds 6 and 9 lead straight to their next page; the kinds in the default branch ask for a fresh
// status query.
EnrolmentOutcome SoftTokenEnrolment::TakeResult(Platform::SecureString& pending_message) {
    EnrolmentOutcome out;
    if (TakeFailureOutcome(request, local, pending_message, out)) return out;
    switch (kind) {
        case 1:
            out.action = EnrolmentOutcome::kRouteStatus;
            out.route = RouteSoftTokenStatus(request, other_server, local);
            break;
        case 6:
            out.action = EnrolmentOutcome::kShowPage;
            out.page = 7;
            break;
        case 9:
            out.action = EnrolmentOutcome::kShowPage;
            out.page = 10;
            break;
        default:
            // Parsing and formatting again gives the identifier one uniform spelling. After kind 3
            // this is how a wizard that began with an empty token_hex learns its new identifier,
            // which the next BuildRequest copies into local.
            if (const auto* hex = Find(request, "softtoken"))
                token_hex = FormatTokenIdHex(Varnock::ParseTokenId(*hex));
            out.action = EnrolmentOutcome::kQueryStatus;
            break;
    }
    return out;
}
