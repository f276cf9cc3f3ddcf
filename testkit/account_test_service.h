// The account web service for tests and the local demo, on the shared
// HTTP(S) test server: its eleven scripts under a settable path prefix, with
// accounts and tokens whose state the scripts move on (creation,
// verification by phone, question or e-mail, PIN reset, removal), the
// request key checked, every request recorded, and any script's reply
// replaceable by a scripted one (plain text, an error status, a fault).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/command_faults.h"
#include "testkit/https_test_server.h"

namespace Testkit {

// One account of the service, by e-mail address.
struct ServiceAccount {
    bool phone_test = true;     // "PhoneTest" of a verification status
    std::string question_text;  // "QuestionText"; empty: no question
    bool email_test = false;    // "EmailTest"
    std::string answer;         // the question's answer
    std::string phone_code = "123456";
    std::string email_code = "654321";
};

// One soft or USB token the service knows, by its ten hex digits.
struct ServiceToken {
    std::string email;
    bool verified = false;       // verification done since creation or the last reset
    bool reset_pending = false;  // initiate-reset-pin.php seen, re-creation not yet offered
    uint32_t counter = 0;        // "cnt" offered for a re-creation
    // When set, the status query answers this status instead of the model's.
    std::string status;
    // The EncData and Trigger issued last for this token: a request that
    // carries either must carry these.
    std::string enc_data;
    std::string trigger;
};

// A request as the service read it.
struct AccountRequest {
    std::string script;                         // the path after the prefix
    std::map<std::string, std::string> fields;  // the decoded form
    HttpRequest http;
};

class AccountTestService {
public:
    // The expected request key is the test deployment's.
    explicit AccountTestService(std::string prefix = "/remote/");

    bool StartHttps();
    bool StartHttps(const CertifiedKey& identity);
    bool StartHttp();
    void Stop() { server_.Stop(); }
    // The service address setting: "https://localhost:<port>" (or http).
    std::string Address() const { return server_.BaseUrl(); }
    HttpsTestServer& Server() { return server_; }

    void SetHashMarker(const std::string& marker);
    // The "QuestionList" offered with "Account Creation Required".
    void SetQuestionList(const std::string& list);
    // check-phone-verify.php also names the soft token and its counter while
    // a reset is pending.
    void SetPhoneCheckNamesToken(bool on);

    void AddAccount(const std::string& email, ServiceAccount account);
    void AddSoftToken(const std::string& hex, ServiceToken token);
    void AddUsbToken(const std::string& hex, ServiceToken token);
    std::optional<ServiceToken> SoftToken(const std::string& hex) const;
    std::optional<ServiceToken> UsbToken(const std::string& hex) const;
    bool HasAccount(const std::string& email) const;
    // The identifier request-soft-token.php gives next (then counting up).
    void SetNextSoftToken(uint64_t id, uint32_t counter);

    // Replaces the reply of `script` for every later request (the request
    // is still recorded); ClearOverride goes back to the model.
    void Override(const std::string& script, HttpReply reply);
    void ClearOverride(const std::string& script);
    // The same reply, for the next `count` requests of `script` only.
    void OverrideNext(const std::string& script, HttpReply reply, int count = 1) {
        RefuseNext(script, std::move(reply), count);
    }
    // As the HTTP(S) test server's: `reply` instead of the model's for the
    // next `count` requests of `script`, or the connection closed without a
    // reply. The request is recorded either way.
    void RefuseNext(const std::string& script, HttpReply reply, int count = 1);
    void DropNext(const std::string& script, int count = 1);

    std::vector<AccountRequest> Requests() const;
    // Requests of one script.
    std::vector<AccountRequest> RequestsOf(const std::string& script) const;
    void ClearRequests();

    // The EncData and Trigger values the service issued last.
    std::string LastEncData() const;
    std::string LastTrigger() const;

private:
    using Fields = std::map<std::string, std::string>;

    HttpReply Serve(const HttpRequest& request);
    // The model's answer; the caller holds mutex_.
    Fields Answer(const std::string& script, const Fields& in);
    Fields StatusOf(ServiceToken& token, bool usb, bool reset_asked, const std::string& hex);
    void IssueEncData(ServiceToken* token, Fields& out);
    ServiceToken* FindToken(const std::string& hex);

    std::string prefix_;
    HttpsTestServer server_;

    mutable std::mutex mutex_;
    std::string hash_marker_;
    std::string question_list_;
    bool phone_check_names_token_ = false;
    std::map<std::string, ServiceAccount> accounts_;
    std::map<std::string, ServiceToken> soft_tokens_;
    std::map<std::string, ServiceToken> usb_tokens_;
    uint64_t next_soft_token_ = 0xF100001000ULL;
    uint32_t next_counter_ = 0;
    std::map<std::string, HttpReply> overrides_;
    CommandFaults<std::string, HttpReply> faults_;
    std::vector<AccountRequest> requests_;
    unsigned issued_ = 0;
    std::string last_enc_data_;
    std::string last_trigger_;
};

// The form body of a reply: "key=value" pairs joined by "&", encoded.
std::string EncodeFormReply(const std::map<std::string, std::string>& fields);

}  // namespace Testkit
