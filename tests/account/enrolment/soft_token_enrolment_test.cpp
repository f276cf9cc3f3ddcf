// The soft-token wizard's requests end to end without its window: the
// account test service, the vault test server and the soft-token files.
#include "account/enrolment/soft_token_enrolment.h"

#include <map>
#include <memory>
#include <string>

#include "tests/account/account_fixture.h"
#include "testkit/login_service.h"
#include "testkit/vault_test_server.h"
#include "vault/pin_hint.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/vault_client.h"

namespace {

using Testkit::HttpReply;
using Varnock::TokenId;

constexpr char kEmail[] = "ann@example.test";
constexpr char kPin[] = "first pin 1";
constexpr char kNewPin[] = "second pin 2";
// The same identifier appears as F100001000 in the fields and as 0xF100001000 where the service is
// told which one to hand out next.
const TokenId kFirst{{0xF1, 0x00, 0x00, 0x10, 0x00}};

// One enrolment object lives through a whole test and carries the state between pages: the token's
// identifier, the account, the service's EncData and a pending reset. Tests that start with an
// existing token set token_hex and account themselves.
class SoftTokenEnrolmentFlow : public SoftTokenServiceTest {
protected:
    void SetUp() override {
        SoftTokenServiceTest::SetUp();
        enrolment_ = MakeEnrolment();
    }
    // The device text is set here because the enrolment takes it from its owner and sends it with
    // the request for a soft token.
    std::unique_ptr<SoftTokenEnrolment> MakeEnrolment() {
        auto e = std::make_unique<SoftTokenEnrolment>(vault_, "localhost", vault_server_->Port());
        e->device = "Windows PC";
        return e;
    }

    // One confirmed page: the request, the worker, the result.
    EnrolmentOutcome Confirm(int page, std::map<int, std::string> texts = {}) {
        PageInput input;
        for (auto& [id, text] : texts) input.texts[id] = text;
        // The three calls must stay in this order: the request is built from the page's texts,
        // run, and only then turned into an outcome. Here they run one after another on the test's
        // own thread.
        enrolment_->BuildRequest(page, input);
        enrolment_->RunRequest();
        Platform::SecureString pending;
        return enrolment_->TakeResult(pending);
    }
    void StoreVerifiedToken(const TokenId& id, const char* pin) {
        SoftTokenServiceTest::StoreVerifiedToken(id, kEmail, pin);
    }

    std::unique_ptr<SoftTokenEnrolment> enrolment_;
};

TEST_F(SoftTokenEnrolmentFlow, NewUserCreatesAccountVerifiesAndLogsIn) {
    // The service will hand out this identifier with the counter 0x1F when page 3 asks for a soft
    // token.
    service_->SetNextSoftToken(0xF100001000ULL, 0x1F);
    EnrolmentOutcome out = Confirm(3, {{kCtlEmail, kEmail}, {kCtlNewPin, kPin}, {kCtlConfirmPin, kPin}});
    // The outcome only says that the status has to be asked for next. The enrolment does not do so
    // by itself, which is why the tests follow with Confirm(1).
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    EXPECT_EQ(enrolment_->token_hex, "F100001000");
    EXPECT_EQ(enrolment_->account, kEmail);
    Varnock::SoftTokenAssociation record;
    // The soft token is already stored at this point, before the service has an account for it.
    ASSERT_EQ(Varnock::ReadSoftTokenFile(kFirst, record), 0);

    out = Confirm(1);
    ASSERT_EQ(out.action, EnrolmentOutcome::kRouteStatus);
    EXPECT_TRUE(out.route.account_creation);
    EXPECT_EQ(out.route.page, 5);
    out = Confirm(
        5, {{kCtlName, "Ann Example"}, {kCtlEmail, kEmail}, {kCtlDialCode, "+1"}, {kCtlPhone, "5550100"}});
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    out = Confirm(1);
    ASSERT_EQ(out.route.page, 6);
    out = Confirm(6, {{kCtlDialCode, "+1"}, {kCtlPhone, "5550100"}});
    // Starting the phone check leads straight to the code page; there is no status query in
    // between, unlike after the other steps.
    ASSERT_EQ(out.action, EnrolmentOutcome::kShowPage);
    EXPECT_EQ(out.page, 7);
    // Read before the code is sent, so that it is the value the check must bring back.
    const std::string enc = service_->LastEncData();
    out = Confirm(7, {{kCtlCode, "123456"}});
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    out = Confirm(1);
    ASSERT_EQ(out.action, EnrolmentOutcome::kRouteStatus);
    EXPECT_EQ(out.route.end_code, 1);

    EXPECT_EQ(LoginWith(kFirst, kPin), 0);

    using Fields = std::map<std::string, std::string>;
    const auto enrol = service_->RequestsOf("request-soft-token.php");
    ASSERT_EQ(enrol.size(), 1u);
    Fields fields = enrol[0].fields;
    EXPECT_EQ(fields["PINHint"], std::to_string(Varnock::ComputePinHint(kPin)));
    EXPECT_EQ(fields["device"], "Windows PC");
    EXPECT_EQ(fields["device_name"], GetHostNameString());
    // Empty because no soft token was stored when the request was built.
    EXPECT_EQ(fields["ExistingEmails"], "");
    EXPECT_EQ(fields["email"], kEmail);
    const auto check = service_->RequestsOf("check-phone-verify.php");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].fields.at("EncData"), enc) << "the service's EncData comes back";
    EXPECT_EQ(check[0].fields.at("softtoken"), "F100001000");
    ExpectNoRequestHolds(kPin);
}

// The reset runs in two stages. Page 4 only announces the new PIN to the service and leaves the
// reset pending; the token is created anew under that PIN when a later reply names it with a
// counter. Until then the old PIN has to keep working, so a user who gives up halfway is not
// locked out.
TEST_F(SoftTokenEnrolmentFlow, ResetRecreatesUnderTheNewPinOnlyOnceVerified) {
    StoreVerifiedToken(kFirst, kPin);
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    EnrolmentOutcome out = Confirm(4, {{kCtlNewPin, kNewPin}, {kCtlConfirmPin, kNewPin}});
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    EXPECT_TRUE(enrolment_->ResetPending());
    const auto reset = service_->RequestsOf("initiate-reset-pin.php");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].fields.at("cnt"), "6") << "the local counter after the creating login";
    EXPECT_EQ(reset[0].fields.at("PINHint"), std::to_string(Varnock::ComputePinHint(kNewPin)));

    out = Confirm(1);
    ASSERT_EQ(out.route.page, 6);
    // The pending reset is told to the service with each such query, and it answers with a
    // verification step although the token was verified before.
    EXPECT_EQ(service_->RequestsOf("query-soft-token.php").back().fields.at("ResetPIN"), "1");
    EXPECT_EQ(LoginWith(kFirst, kPin), 0) << "nothing changes before the verification";
    Confirm(6, {{kCtlDialCode, "+1"}, {kCtlPhone, "5550100"}});
    out = Confirm(7, {{kCtlCode, "123456"}});
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    // This status reply completes the reset, so afterwards the old PIN fails and the new one logs
    // in.
    out = Confirm(1);
    ASSERT_EQ(out.route.end_code, 1);
    EXPECT_FALSE(enrolment_->ResetPending());
    EXPECT_NE(LoginWith(kFirst, kPin), 0);
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
    ExpectNoRequestHolds(kNewPin);
}

// With this switch the reply to the code check already names the token, so the re-creation happens
// in that step and ResetPending() is false before any further status query.
TEST_F(SoftTokenEnrolmentFlow, PhoneCheckNamingTheTokenRecreatesAtOnce) {
    StoreVerifiedToken(kFirst, kPin);
    service_->SetPhoneCheckNamesToken(true);
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    Confirm(4, {{kCtlNewPin, kNewPin}, {kCtlConfirmPin, kNewPin}});
    Confirm(6, {{kCtlDialCode, "+1"}, {kCtlPhone, "5550100"}});
    ASSERT_EQ(Confirm(7, {{kCtlCode, "123456"}}).action, EnrolmentOutcome::kQueryStatus);
    EXPECT_FALSE(enrolment_->ResetPending());
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
}

TEST_F(SoftTokenEnrolmentFlow, ActiveWithAResetPendingButNothingToRecreateIsAFailure) {
    StoreVerifiedToken(kFirst, kPin);
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    Confirm(4, {{kCtlNewPin, kNewPin}, {kCtlConfirmPin, kNewPin}});
    // The reply has neither "softtoken" nor "cnt", so there is nothing to create the token from.
    // Ending with success would tell the user that the new PIN is in force while only the old one
    // works; the step fails with 87 and the reset stays pending.
    service_->Override("query-soft-token.php", HttpReply::Text(200, "Status=Active"));
    const EnrolmentOutcome out = Confirm(1);
    EXPECT_EQ(out.action, EnrolmentOutcome::kShowNetworkError);
    EXPECT_EQ(out.code, 87u);
    EXPECT_TRUE(enrolment_->ResetPending());
    EXPECT_EQ(LoginWith(kFirst, kPin), 0);
}

TEST_F(SoftTokenEnrolmentFlow, RepliesNamingAnotherStoredSoftTokenAreRefused) {
    const TokenId other{{0xF1, 0x00, 0x00, 0x20, 0x00}};
    StoreVerifiedToken(other, kPin);
    // Kept for the comparison at the end, which shows that no refused reply has touched the other
    // token's file.
    Varnock::SoftTokenAssociation before;
    ASSERT_EQ(Varnock::ReadSoftTokenFile(other, before), 0);

    // A new soft token the service says is the stored one.
    service_->Override("request-soft-token.php", HttpReply::Text(200, "softtoken=F100002000&cnt=1"));
    EnrolmentOutcome out =
        Confirm(3, {{kCtlEmail, "bob@example.test"}, {kCtlNewPin, "x"}, {kCtlConfirmPin, "x"}});
    EXPECT_EQ(out.code, 87u);
    // A reset of the first token whose re-creation names the other one.
    StoreVerifiedToken(kFirst, kPin);
    // A fresh object, so that nothing from the refused request for a new token takes part in the
    // reset.
    enrolment_ = MakeEnrolment();
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    Confirm(4, {{kCtlNewPin, kNewPin}, {kCtlConfirmPin, kNewPin}});
    service_->Override("query-soft-token.php",
                       HttpReply::Text(200, "Status=Active&softtoken=F100002000&cnt=1"));
    out = Confirm(1);
    EXPECT_EQ(out.code, 87u);
    // A step whose reply names the other token is not adopted.
    service_->Override("check-email-verify.php", HttpReply::Text(200, "result=1&softtoken=F100002000"));
    // The "result=1" would pass the test for this kind, so the 87 comes from the foreign
    // identifier alone.
    out = Confirm(10, {{kCtlCode, "1"}});
    EXPECT_EQ(out.code, 87u);
    EXPECT_EQ(enrolment_->token_hex, "F100001000");
    // Bad forms of the identifier and the counter.
    for (const char* reply :
         {"Status=Active&softtoken=F1000010&cnt=1",
          "Status=Active&softtoken=F100001000&cnt=", "Status=Active&softtoken=F100001000&cnt=123456789"}) {
        SCOPED_TRACE(reply);
        // The three replies have an identifier of eight digits, an empty counter and a counter of
        // nine digits. The reset is still pending, so each would otherwise lead to a re-creation.
        service_->Override("query-soft-token.php", HttpReply::Text(200, reply));
        EXPECT_EQ(Confirm(1).code, 87u);
    }

    Varnock::SoftTokenAssociation after;
    ASSERT_EQ(Varnock::ReadSoftTokenFile(other, after), 0);
    EXPECT_EQ(after.account, before.account);
    EXPECT_EQ(LoginWith(other, kPin), 0);
    // The first token still opens with its old PIN: the refused replies have not carried out its
    // reset either.
    EXPECT_EQ(LoginWith(kFirst, kPin), 0);
}

// The rows share one enrolment object and run in order. For kinds 7 and 8 a negative result is no
// failure, since the next status query shows where the user stands. A reply with "Error" shows the
// service's text and leaves the code at 0, while a reply that is only plain text is shown too but
// carries 87.
TEST_F(SoftTokenEnrolmentFlow, StepFailuresAndTheServicesText) {
    StoreVerifiedToken(kFirst, kPin);
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    struct Case {
        const char* name;
        int page;
        std::string reply;
        EnrolmentOutcome::Action action;
        uint32_t code;
    } cases[] = {
        {"create-account result 0", 5, "result=0", EnrolmentOutcome::kShowNetworkError, 87},
        {"check-email result 0", 10, "result=0", EnrolmentOutcome::kShowNetworkError, 87},
        {"check-phone any result", 7, "result=0", EnrolmentOutcome::kQueryStatus, 0},
        {"check-answer any result", 8, "result=no", EnrolmentOutcome::kQueryStatus, 0},
        {"start-phone without EncData", 6, "Trigger=t", EnrolmentOutcome::kShowNetworkError, 87},
        {"softtoken without cnt", 3, "softtoken=F100003000", EnrolmentOutcome::kShowNetworkError, 87},
        {"the service's own text", 9, "Error=Try+later&EncData=kept", EnrolmentOutcome::kShowError, 0},
        {"plain text status", 1, "Service down", EnrolmentOutcome::kShowError, 87},
    };
    // One set of texts serves all the pages; each takes only the fields it needs.
    const std::map<int, std::string> texts = {{kCtlName, "A"},   {kCtlEmail, kEmail},  {kCtlDialCode, "+1"},
                                              {kCtlPhone, "1"},  {kCtlCode, "1"},      {kCtlAnswer, "a"},
                                              {kCtlNewPin, "p"}, {kCtlConfirmPin, "p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SoftTokenScript has no name for the status query, so page 1 is handled apart.
        const std::string script = c.page == 1 ? "query-soft-token.php" : SoftTokenScript(c.page);
        // Replaces a single reply, so that a row cannot affect the one after it.
        service_->OverrideNext(script, HttpReply::Text(200, c.reply));
        const EnrolmentOutcome out = Confirm(c.page, texts);
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(ReplyErrorCode(enrolment_->request), c.code);
    }
    EXPECT_EQ(std::string(enrolment_->local["EncData"]), "kept") << "an Error reply's EncData is kept";
    // Comes last because no request can reach the service afterwards. The failed connection has
    // its own code, different from the 87 of a reply that fails its test.
    service_->Stop();
    const EnrolmentOutcome out = Confirm(9);
    EXPECT_EQ(out.action, EnrolmentOutcome::kShowNetworkError);
    EXPECT_EQ(out.code, kFormErrorCannotConnect);
}

// The account service must not see a PIN change at all, so its list of requests stays empty while
// the vault server takes the new PIN.
TEST_F(SoftTokenEnrolmentFlow, PinChangeTalksToTheVaultServerOnly) {
    StoreVerifiedToken(kFirst, kPin);
    enrolment_->token_hex = "F100001000";
    enrolment_->account = kEmail;
    EnrolmentOutcome out = Confirm(
        2, {{kCtlOldPin, kPin}, {kCtlEmail, kEmail}, {kCtlNewPin, kNewPin}, {kCtlConfirmPin, kNewPin}});
    ASSERT_EQ(out.action, EnrolmentOutcome::kQueryStatus);
    EXPECT_TRUE(service_->Requests().empty());
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
    // The PIN was changed just before, and "wrong" matches neither the old nor the new one; the
    // vault server's refusal comes back as a non-zero code.
    out = Confirm(2, {{kCtlOldPin, "wrong"}, {kCtlEmail, kEmail}, {kCtlNewPin, "n"}, {kCtlConfirmPin, "n"}});
    EXPECT_EQ(out.action, EnrolmentOutcome::kShowNetworkError);
    EXPECT_NE(out.code, 0u);
}

TEST_F(SoftTokenEnrolmentFlow, CounterAndExistingEmailsComeFromTheStoredTokens) {
    StoreVerifiedToken(kFirst, kPin);
    // This second token's account has no "@", so it must not turn up among the existing e-mail
    // addresses below.
    ASSERT_EQ(vault_.CreateSoftToken("localhost", vault_server_->Port(), TokenId{{0xF1, 0, 0, 0x30, 0}}, 0,
                                     "no-at-sign", "p", "", false),
              0);
    EXPECT_EQ(enrolment_->SoftTokenCounterHex("F100001000"), "6");
    // A token that is not stored gives eight zeros, while a stored counter is written without
    // leading zeros, as "6".
    EXPECT_EQ(enrolment_->SoftTokenCounterHex("F1000099AA"), "00000000");
    EXPECT_EQ(enrolment_->CollectExistingEmails(), kEmail);
}

}  // namespace
