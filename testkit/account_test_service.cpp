/*
 * Answers the account scripts' form posts from accounts and tokens held in memory. The constructor
 * registers one handler for all paths under the prefix, and Serve records each request, then picks
 * the reply: an armed fault, an override, a refusal for a wrong method or key, or the model in
 * Answer. Answer moves tokens between needing an account, needing verification and active; the
 * status queries report that through StatusOf. Each status reply issues fresh EncData and Trigger
 * values, which a later request carrying them must match. One mutex guards this state, so tests
 * can change and read it while requests are served.
 */
#include "testkit/account_test_service.h"

#include <cstdio>

#include "account/service/account_form.h"
#include "account/service/url_form.h"
#include "platform/settings.h"
#include "testkit/test_deployment.h"

namespace Testkit {
namespace {

// A refused verification says why, as the real service does; the wizards
// show the text and keep the page.
const char kWrongCode[] = "The verification code is not correct. Please check it and try again.";
const char kWrongAnswer[] = "The answer to the security question is not correct. Please try again.";
const char kDefaultQuestions[] = R"(["What was the name of your first pet?","In which city were you born?"])";

// A missing field reads as an empty string, the same as one sent empty; Answer uses count() where
// the difference matters.
std::string Get(const std::map<std::string, std::string>& fields, const char* key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// Upper case without leading zeros: 26 gives "1A" and 0 gives "0". Eight digits and the terminator
// just fill the buffer.
std::string Hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof(text), "%X", value);
    return text;
}

}  // namespace

// Pairs come out in the map's key order, so Error precedes result. Keys and values are encoded
// separately from the joining signs, so an '&' inside a value does not start a new pair.
std::string EncodeFormReply(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        if (!body.empty()) body += '&';
        body += UrlFormEncode(key) + "=" + UrlFormEncode(value);
    }
    return body;
}

AccountTestService::AccountTestService(std::string prefix)
    : prefix_(std::move(prefix)), question_list_(kDefaultQuestions) {
    // If the file does not load, hash_marker_ stays empty and Serve refuses every request that
    // reaches the key check until SetHashMarker is called.
    Platform::DeploymentSettings settings;
    std::string error;
    if (Platform::DeploymentSettings::LoadFile(TestDeploymentFile(), settings, error) == 0)
        settings.GetString("account", "hash_marker", hash_marker_);
    server_.Handle("*", prefix_ + "*", [this](const HttpRequest& request) { return Serve(request); });
}

bool AccountTestService::StartHttps() {
    return server_.StartHttps();
}
bool AccountTestService::StartHttps(const CertifiedKey& identity) {
    return server_.StartHttps(identity);
}
bool AccountTestService::StartHttp() {
    return server_.StartHttp();
}

void AccountTestService::SetHashMarker(const std::string& marker) {
    std::lock_guard<std::mutex> lock(mutex_);
    hash_marker_ = marker;
}

void AccountTestService::SetQuestionList(const std::string& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    question_list_ = list;
}

void AccountTestService::SetPhoneCheckNamesToken(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    phone_check_names_token_ = on;
}

void AccountTestService::AddAccount(const std::string& email, ServiceAccount account) {
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_[email] = std::move(account);
}

void AccountTestService::AddSoftToken(const std::string& hex, ServiceToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    soft_tokens_[hex] = std::move(token);
}

void AccountTestService::AddUsbToken(const std::string& hex, ServiceToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    usb_tokens_[hex] = std::move(token);
}

// Returns a copy, so a test can examine it without the lock while requests go on changing the
// stored token.
std::optional<ServiceToken> AccountTestService::SoftToken(const std::string& hex) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = soft_tokens_.find(hex);
    if (it == soft_tokens_.end()) return std::nullopt;
    return it->second;
}

std::optional<ServiceToken> AccountTestService::UsbToken(const std::string& hex) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = usb_tokens_.find(hex);
    if (it == usb_tokens_.end()) return std::nullopt;
    return it->second;
}

bool AccountTestService::HasAccount(const std::string& email) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accounts_.count(email) != 0;
}

// Only the identifier counts up; every token created from here on gets the same counter until the
// next call.
void AccountTestService::SetNextSoftToken(uint64_t id, uint32_t counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_soft_token_ = id;
    next_counter_ = counter;
}

void AccountTestService::Override(const std::string& script, HttpReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_[script] = std::move(reply);
}

void AccountTestService::ClearOverride(const std::string& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.erase(script);
    // A fault with requests left would still be answered ahead of the model, so it has to go too.
    faults_.Disarm(script);
}

// Needs no mutex_, because faults_ has its own lock. Arming again replaces the remaining count
// instead of adding to it, and a count of zero or less disarms.
void AccountTestService::RefuseNext(const std::string& script, HttpReply reply, int count) {
    faults_.Arm(script, std::move(reply), count);
}

void AccountTestService::DropNext(const std::string& script, int count) {
    HttpReply drop;
    drop.fault = HttpReply::Fault::kDrop;
    faults_.Arm(script, std::move(drop), count);
}

std::vector<AccountRequest> AccountTestService::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<AccountRequest> AccountTestService::RequestsOf(const std::string& script) const {
    std::vector<AccountRequest> out;
    // Requests() takes the lock and returns a copy, so moving entries out leaves the log intact.
    // Holding mutex_ around this call would deadlock, as the mutex is not recursive.
    for (AccountRequest& r : Requests())
        if (r.script == script) out.push_back(std::move(r));
    return out;
}

void AccountTestService::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::string AccountTestService::LastEncData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_enc_data_;
}

std::string AccountTestService::LastTrigger() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_trigger_;
}

HttpReply AccountTestService::Serve(const HttpRequest& request) {
    AccountRequest recorded;
    // The handler matches only paths that begin with the prefix, so the cut stays in range:
    // "/remote/create-account.php" gives "create-account.php".
    recorded.script = request.path.substr(prefix_.size());
    FormMap form;
    ParseFormReply(request.body, form);
    for (const auto& [key, value] : form) recorded.fields[key] = std::string(value);
    recorded.http = request;

    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before any reply is chosen, so refused, dropped and overridden requests appear in
    // the log as well.
    requests_.push_back(recorded);
    // A counted fault comes before a standing override, which takes over again once the count is
    // used up. Both precede the method and key checks, so they answer even a GET or a request with
    // a wrong key.
    if (auto fault = faults_.Take(recorded.script)) return *fault;
    if (auto it = overrides_.find(recorded.script); it != overrides_.end()) return it->second;
    if (request.method != "POST") return HttpReply::Text(405, "Error=Method+not+allowed");
    // The empty test matters: a request without the field reads as "" and would otherwise match an
    // unset marker. The refusal is an Error field under status 200, not an HTTP error.
    if (Get(recorded.fields, "hashmarker") != hash_marker_ || hash_marker_.empty())
        return HttpReply::Text(
            200, EncodeFormReply({{"Error", "This client is not allowed to use the service."}}));
    return HttpReply::Text(200, EncodeFormReply(Answer(recorded.script, recorded.fields)));
}

// Soft tokens are searched first, so they win if both maps hold the same digits. The pointer
// survives insertions into the map but not the erasure of its token. The caller holds mutex_.
ServiceToken* AccountTestService::FindToken(const std::string& hex) {
    if (auto it = soft_tokens_.find(hex); it != soft_tokens_.end()) return &it->second;
    if (auto it = usb_tokens_.find(hex); it != usb_tokens_.end()) return &it->second;
    return nullptr;
}

// The values contain '/', '+', '=', '&' and a space, so a client that encodes or decodes them
// wrongly sends back something else and is refused. The third issue gives "enc3/+=&23757" and "trg
// 3". The count is shared by all tokens, so one token's values do not fit another.
void AccountTestService::IssueEncData(ServiceToken* token, Fields& out) {
    ++issued_;
    last_enc_data_ = "enc" + std::to_string(issued_) + "/+=&" + std::to_string(issued_ * 7919);
    last_trigger_ = "trg " + std::to_string(issued_);
    out["EncData"] = last_enc_data_;
    out["Trigger"] = last_trigger_;
    if (token != nullptr) {
        token->enc_data = last_enc_data_;
        token->trigger = last_trigger_;
    }
}

AccountTestService::Fields AccountTestService::StatusOf(ServiceToken& token, bool usb, bool reset_asked,
                                                        const std::string& hex) {
    Fields out;
    auto account = accounts_.find(token.email);
    // A forced status comes without the fields of the modelled states, but still gets new EncData
    // and Trigger below.
    if (!token.status.empty()) {
        out["Status"] = token.status;
    } else if (token.email.empty() || account == accounts_.end()) {
        // Also taken when the token names an address that has no account yet. The branches below
        // can therefore dereference account.
        out["Status"] = "Account Creation Required";
        if (!question_list_.empty()) out["QuestionList"] = question_list_;
    } else if (!token.verified) {
        out["Status"] = "Verification Required";
        out["PhoneTest"] = account->second.phone_test ? "1" : "0";
        out["QuestionText"] = account->second.question_text;
        out["EmailTest"] = account->second.email_test ? "1" : "0";
    } else {
        out["Status"] = "Active";
        // The re-creation is offered once: clearing the flag makes the next query answer a plain
        // "Active". USB tokens are not offered it here.
        if (!usb && reset_asked && token.reset_pending) {
            out["softtoken"] = hex;
            out["cnt"] = Hex(token.counter);
            token.reset_pending = false;
        }
    }
    IssueEncData(&token, out);
    return out;
}

AccountTestService::Fields AccountTestService::Answer(const std::string& script, const Fields& in) {
    const bool usb_query = script == "query-usb-token.php";
    // Only the USB query reads "usbtoken". The other scripts take the digits from "softtoken", and
    // FindToken looks in both maps, so USB tokens can be verified through them too.
    const std::string hex = Get(in, usb_query ? "usbtoken" : "softtoken");
    ServiceToken* token = FindToken(hex);
    // What the service handed out last must come back unchanged.
    if (token != nullptr && ((in.count("EncData") && Get(in, "EncData") != token->enc_data) ||
                             (in.count("Trigger") && Get(in, "Trigger") != token->trigger)))
        return {{"Error", "Your verification session has expired. Please start again."}};

    if (script == "query-soft-token.php") {
        if (token == nullptr || usb_tokens_.count(hex)) return {{"Status", "Token Not Found"}};
        return StatusOf(*token, false, Get(in, "ResetPIN") == "1", hex);
    }
    if (usb_query) {
        // A USB token is added on its first query, and the first non-empty address it is queried
        // with stays.
        if (token == nullptr) token = &usb_tokens_[hex];
        if (token->email.empty()) token->email = Get(in, "email");
        return StatusOf(*token, true, false, hex);
    }
    if (script == "request-soft-token.php") {
        char text[11];
        // Ten digits and the terminator fill the buffer, so the identifier must fit in 40 bits.
        // The default start gives "F100001000", then "F100001001".
        std::snprintf(text, sizeof(text), "%010llX", static_cast<unsigned long long>(next_soft_token_++));
        ServiceToken& created = soft_tokens_[text];
        // Clears whatever an existing token with this identifier held, as SetNextSoftToken can
        // lead back to one.
        created = ServiceToken{};
        created.email = Get(in, "email");
        created.counter = next_counter_;
        return {{"softtoken", text}, {"cnt", Hex(next_counter_)}};
    }
    if (script == "remove-soft-token.php") {
        // Removing an unknown token also answers 1, so a repeated removal succeeds. The token
        // pointer is dead after this.
        soft_tokens_.erase(hex);
        return {{"result", "1"}};
    }
    if (token == nullptr) return {{"Error", "Unknown token."}};
    auto account = accounts_.find(token->email);
    Fields out;
    if (script == "initiate-reset-pin.php") {
        // Verification has to be done again before a status query reaches "Active" and can offer
        // the re-creation.
        token->reset_pending = true;
        token->verified = false;
        IssueEncData(token, out);
    } else if (script == "create-account.php") {
        const std::string email = Get(in, "email");
        // Checked before anything changes, so a duplicate address leaves both the token and the
        // existing account as they were.
        if (accounts_.count(email)) return {{"Error", "An account with this email address already exists."}};
        // Fields not set here keep their defaults, so a new account is verified by phone with code
        // 123456.
        ServiceAccount& created = accounts_[email];
        created.question_text = Get(in, "question");
        created.answer = Get(in, "answer");
        token->email = email;
        token->verified = false;
        out["result"] = "1";
    } else if (script == "start-phone-verify.php" || script == "start-email-verify.php") {
        // Nothing is sent: the codes are fixed in the account. The new values replace the earlier
        // ones, which the following check may no longer carry.
        IssueEncData(token, out);
    } else if (account == accounts_.end()) {
        return {{"Error", "No account for this token."}};
    } else if (script == "check-phone-verify.php") {
        const bool ok = Get(in, "UserCode") == account->second.phone_code;
        out["result"] = ok ? "1" : "0";
        if (!ok) out["Error"] = kWrongCode;
        if (ok) token->verified = true;
        // The other place where a re-creation is offered; clearing the flag keeps StatusOf from
        // offering it a second time.
        if (ok && phone_check_names_token_ && token->reset_pending) {
            out["softtoken"] = hex;
            out["cnt"] = Hex(token->counter);
            token->reset_pending = false;
        }
    } else if (script == "check-user-answer.php") {
        // An empty stored answer means none is set. Without that test a request lacking the Answer
        // field would pass.
        const bool ok = !account->second.answer.empty() && Get(in, "Answer") == account->second.answer;
        out["result"] = ok ? "1" : "0";
        if (!ok) out["Error"] = kWrongAnswer;
        if (ok) token->verified = true;
    } else if (script == "check-email-verify.php") {
        const bool ok = Get(in, "UserCode") == account->second.email_code;
        out["result"] = ok ? "1" : "0";
        if (!ok) out["Error"] = kWrongCode;
        if (ok) token->verified = true;
    } else {
        return {{"Error", "Unknown script."}};
    }
    return out;
}

}  // namespace Testkit
