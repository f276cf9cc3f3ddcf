// The USB-token wizard's requests end to end without its window.
#include "account/enrolment/usb_token_enrolment.h"

#include <map>
#include <string>

#include "tests/account/account_fixture.h"
#include "vault/pin_hint.h"

namespace {

using Testkit::HttpReply;

// Walks a UsbTokenEnrolment through its pages against the fixture's simulated account service,
// then checks the outcomes and the requests the service recorded. Each step builds a page's
// request, runs it and takes the result. Page 1 asks for the token's status and its route names
// the next page; pages 2, 3 and 5 answer with kQueryStatus, which leads back to page 1. The
// enrolment and the service keep their state between steps, so the order of the calls is part of
// each test.
constexpr char kToken[] = "0500012345";
constexpr char kEmail[] = "pat@example.test";

class UsbTokenEnrolmentFlow : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        enrolment_.token_hex = kToken;
        enrolment_.SetPin("pin-4242");
    }
    // Does the work of one press of the page's button: BuildRequest must return non-zero, meaning
    // there is something to send, before RunRequest and TakeResult follow. The page is the
    // caller's choice, so a test can confirm one that the last route did not name.
    EnrolmentOutcome Confirm(int page, std::map<int, std::string> texts = {}, bool question = false) {
        PageInput input;
        for (auto& [id, text] : texts) input.texts[id] = text;
        input.question_chosen = question;
        EXPECT_NE(enrolment_.BuildRequest(page, input), 0);
        enrolment_.RunRequest();
        Platform::SecureString pending;
        return enrolment_.TakeResult(pending);
    }
    UsbTokenEnrolment enrolment_;
};

TEST_F(UsbTokenEnrolmentFlow, TokenWithoutAccountRunsToTheEnd) {
    EnrolmentOutcome out = Confirm(1);
    ASSERT_EQ(out.action, EnrolmentOutcome::kRouteStatus);
    EXPECT_EQ(out.route.page, 2) << "no e-mail known: ask for one";
    ASSERT_EQ(Confirm(2, {{kCtlEmail, kEmail}}).action, EnrolmentOutcome::kQueryStatus);
    EXPECT_EQ(enrolment_.account, kEmail);
    // The e-mail stored by page 2 changes the answer to the same query: it now routes to page 3,
    // as no account exists for that address yet.
    out = Confirm(1);
    ASSERT_EQ(out.route.page, 3);
    EXPECT_TRUE(out.route.account_creation);
    ASSERT_EQ(Confirm(3,
                      {{kCtlName, "Pat"},
                       {kCtlEmail, kEmail},
                       {kCtlDialCode, "+44"},
                       {kCtlPhone, "2079460018"},
                       {kCtlQuestion, "Pet?"},
                       {kCtlAnswer, "Rex"}},
                      true)
                  .action,
              EnrolmentOutcome::kQueryStatus);
    out = Confirm(1);
    ASSERT_EQ(out.route.page, 4);
    // Both values are copied before page 4 runs, because its reply brings a new EncData and
    // LastEncData would then return that one.
    const std::string enc = service_->LastEncData();
    const std::string trigger = service_->LastTrigger();
    out = Confirm(4, {{kCtlDialCode, "+44"}, {kCtlPhone, "2079460018"}});
    ASSERT_EQ(out.page, 5);
    const std::string phone_enc = service_->LastEncData();
    ASSERT_EQ(Confirm(5, {{kCtlCode, "123456"}}).action, EnrolmentOutcome::kQueryStatus);
    out = Confirm(1);
    EXPECT_EQ(out.route.end_code, 1);

    using Fields = std::map<std::string, std::string>;
    const auto requests = service_->Requests();
    // Pages 1, 2, 1, 3, 1, 4, 5, 1 give eight requests at indexes 0 to 7, so page 3 is request 3
    // and page 4 is request 5. The assertion guards the indexing below.
    ASSERT_EQ(requests.size(), 8u);
    // The whole map is compared, so an extra field fails here too; the later checks look up single
    // fields.
    EXPECT_EQ(requests[0].fields, (Fields{{"PINHint", std::to_string(Varnock::ComputePinHint("pin-4242"))},
                                          {"hashmarker", "Tq7#vW2!pK9$mZ4&"},
                                          {"usbtoken", kToken}}));
    EXPECT_EQ(requests[1].fields.at("email"), kEmail);
    const Fields& create = requests[3].fields;
    // The account creation sends the token under "softtoken", while the status query uses
    // "usbtoken".
    EXPECT_EQ(create.at("softtoken"), kToken);
    EXPECT_EQ(create.at("question"), "Pet?");
    EXPECT_EQ(create.at("answer"), "Rex");
    EXPECT_EQ(create.at("country_code"), "+44");
    const Fields& start = requests[5].fields;
    EXPECT_EQ(start.at("EncData"), enc);
    EXPECT_EQ(start.at("Trigger"), trigger);
    EXPECT_EQ(start.at("VerifyMethod"), "1");
    EXPECT_EQ(start.at("v"), "1");
    EXPECT_EQ(requests[6].fields.at("EncData"), phone_enc) << "the code goes with the newest EncData";
    for (const auto& r : requests) EXPECT_EQ(r.http.body.find("4242"), std::string::npos) << r.script;
}

TEST_F(UsbTokenEnrolmentFlow, KindTestsAndStatusesThatEnd) {
    service_->AddAccount(kEmail, {});
    Testkit::ServiceToken token;
    token.email = kEmail;
    service_->AddUsbToken(kToken, token);
    enrolment_.account = kEmail;
    // With the token and its account already known to the service, the first query skips pages 2
    // and 3.
    EXPECT_EQ(Confirm(1).route.page, 4);

    service_->OverrideNext("create-account.php", HttpReply::Text(200, "result=0"));
    EnrolmentOutcome out =
        Confirm(3, {{kCtlName, "P"}, {kCtlEmail, kEmail}, {kCtlDialCode, "+1"}, {kCtlPhone, "1"}});
    EXPECT_EQ(out.action, EnrolmentOutcome::kShowNetworkError);
    EXPECT_EQ(service_->RequestsOf("create-account.php").back().fields.count("question"), 0u);
    // A reply with a Trigger but no EncData counts as a failed request.
    service_->OverrideNext("start-phone-verify.php", HttpReply::Text(200, "Trigger=x"));
    EXPECT_EQ(Confirm(4, {{kCtlDialCode, "+1"}, {kCtlPhone, "1"}}).action,
              EnrolmentOutcome::kShowNetworkError);
    for (const char* status : {"Phone Verification Required", "Additional Verification Required", "Active"}) {
        SCOPED_TRACE(status);
        service_->OverrideNext("query-usb-token.php", HttpReply::Text(200, std::string("Status=") + status));
        EXPECT_EQ(Confirm(1).route.end_code, 1);
    }
    // A reply without a Status is an error, not an end of the enrolment.
    service_->OverrideNext("query-usb-token.php", HttpReply::Text(200, "EncData=x"));
    out = Confirm(1);
    EXPECT_EQ(out.action, EnrolmentOutcome::kShowNetworkError);
    EXPECT_EQ(out.code, 87u);
    EXPECT_EQ(enrolment_.BuildRequest(9, PageInput{}), 0) << "the recovery page sends nothing";
}

}  // namespace
