// The USB-token account wizard on screen, with a simulated token and the
// account test service.
#include <gtest/gtest.h>

#include "account/enrolment/add_usb_token_dlg.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_sim.h"
#include "token/master/management_info.h"
#include "vault/pin_hint.h"
#include "tests/account/wizard_fixture.h"

namespace {

using Testkit::HttpReply;

// In hex these five bytes read 0500012345, the form in which the requests carry the token in
// "softtoken" and in which the test service knows it.
const Varnock::TokenId kUsb{{0x05, 0x00, 0x01, 0x23, 0x45}};
constexpr char kEmail[] = "pat@example.test";

class UsbTokenWizard : public WizardTest {
protected:
    // The base fixture goes first, since the wizard's service comes from it. A reader with this
    // token is then in place before a test makes its client.
    void SetUp() override {
        WizardTest::SetUp();
        pcsc_ = std::make_unique<Testkit::SimPcsc>();
        token_ = std::make_unique<Testkit::TokenSimulator>(kUsb, 114);
        Testkit::PersonalizeSimToken(*token_, "Pat's token", "4711-pin");
        // The reader gets a plain pointer while the fixture keeps ownership of the token, so the
        // tests can still change its data through token_.
        pcsc_->AddReader("Reader 0", token_.get());
    }
    void TearDown() override {
        token_.reset();
        pcsc_.reset();
        WizardTest::TearDown();
    }
    // Both texts go into one freshly built list that is stored as a single object, so a call sets
    // the e-mail and the phone together and an empty string means the token has none. Call it
    // before the wizard starts, because the wizard fills its first page from the token.
    void SetTexts(const std::string& email, const std::string& phone) {
        Varnock::GroupList second;
        second.text8C = email;
        second.text8D = phone;
        token_->SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(second));
    }
    std::unique_ptr<Testkit::SimPcsc> pcsc_;
    std::unique_ptr<Testkit::TokenSimulator> token_;
};

TEST_F(UsbTokenWizard, TokenWithoutEmailRunsToTheEndSendingEncDataBack) {
    SetTexts("", "+44 20 7946 0018");
    Varnock::TokenClient client;
    // The wizard works on the token the client has selected, so the selection comes before the
    // dialog is made.
    ASSERT_EQ(client.token.SelectById(kUsb), 0);
    CAddUSBTokenDlg wizard(client, "4711-pin");
    // Declared outside the script because it is filled while the dialog runs and compared after it
    // has closed.
    std::string phone_enc;
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        ASSERT_TRUE(WaitForPage(wizard, 2)) << "no e-mail on the token: ask for one";
        EXPECT_EQ(wizard.GetTitle(), LoadStringEntry(3194));
        EXPECT_EQ(Edit(wizard, kCtlName)->GetValue(), "Pat's token");
        // The token's single phone text is split at its first blank: "+44 20 7946 0018" gives the
        // code "+44" and the number "20 7946 0018".
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "+44");
        EXPECT_EQ(Edit(wizard, kCtlPhone)->GetValue(), "20 7946 0018");
        // The answer is queued before the click, because the message box opens inside the click
        // and would otherwise wait for a user.
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        EXPECT_EQ(service_->Requests().size(), 1u) << "an empty e-mail sends nothing";
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, "Please enter your e-mail address.");
        Fill(wizard, kCtlEmail, kEmail);
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 3));
        EXPECT_TRUE(wizard.FindWindow(kCtlAnswer)->IsShown() == false);
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 4));
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "+44") << "the token's code stays";
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 5));
        // Taken before the code is confirmed, so it is the value issued by the phone step and not
        // one from a later reply.
        phone_enc = service_->LastEncData();
        Fill(wizard, kCtlCode, "123456");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 1);
    const auto requests = service_->Requests();
    // This must stop the test on a mismatch, as the checks below index requests 0 to 7.
    ASSERT_EQ(requests.size(), 8u);
    // The opening query is 0, and two status queries lie between the entered e-mail and the
    // account creation at 3. Each later step that changes the account is followed by a query: 4
    // after the creation, 7 after the code check.
    const std::vector<std::string> scripts = {
        "query-usb-token.php", "query-usb-token.php",    "query-usb-token.php",    "create-account.php",
        "query-usb-token.php", "start-phone-verify.php", "check-phone-verify.php", "query-usb-token.php"};
    for (size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(requests[i].script, scripts[i]) << i;
    EXPECT_EQ(requests[0].fields.count("email"), 0u);
    EXPECT_EQ(requests[0].fields.at("PINHint"), std::to_string(Varnock::ComputePinHint("4711-pin")));
    EXPECT_EQ(requests[1].fields.at("email"), kEmail);
    EXPECT_EQ(requests[3].fields.at("name"), "Pat's token");
    EXPECT_EQ(requests[3].fields.at("softtoken"), "0500012345");
    EXPECT_EQ(requests[3].fields.count("question"), 0u);
    // Each request after a reply that carried EncData sends the newest back.
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].fields.count("EncData"), 1u) << i;
    EXPECT_EQ(requests[6].fields.at("EncData"), phone_enc) << "the code goes with the phone step's EncData";
    EXPECT_EQ(requests[5].fields.at("Phone"), "20 7946 0018");
    ExpectNoRequestHolds("4711-pin");
}

TEST_F(UsbTokenWizard, CompleteAccountEndsAtOnceAndCancelEndsTheRequestAtOnce) {
    SetTexts(kEmail, "");
    service_->AddAccount(kEmail, {});
    // A verified token with a known account makes the first status reply end the wizard with 1, so
    // no page has to be confirmed.
    Testkit::ServiceToken done;
    done.email = kEmail;
    done.verified = true;
    service_->AddUsbToken("0500012345", done);
    Varnock::TokenClient client;
    ASSERT_EQ(client.token.SelectById(kUsb), 0);
    {
        CAddUSBTokenDlg wizard(client, "");
        EXPECT_EQ(AccountScreen::RunDialog(wizard, [&] { ASSERT_TRUE(WaitForEnd(wizard)); }), 1);
    }
    // The service holds the status query until the test lets it go: the
    // wizard ends before that.
    HttpReply held;
    held.fault = HttpReply::Fault::kHold;
    service_->Override("query-usb-token.php", held);
    SetAccountFormTimeouts({60000, 300, 600000});  // far beyond the wait for the end
    CAddUSBTokenDlg wizard(client, "");
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        ASSERT_TRUE(wizard.IsBusy());
        Guikit::PressEscape(&wizard);
        EXPECT_FALSE(wizard.FindWindow(2)->IsEnabled());
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    // Let go only after RunDialog has returned, which proves that the end did not wait for the
    // reply. The wizard object is still alive here.
    service_->Server().ReleaseHeld();
    EXPECT_EQ(rc, 2);
    EXPECT_TRUE(opened_.empty()) << "the reply is not acted on";
}

}  // namespace
