// The soft-token enrolment wizard on screen, end to end with the account test
// service and the vault test server.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>

#include "account/enrolment/add_soft_token_dlg.h"
#include "account/pin_limits.h"
#include "account/strings.h"
#include "dialogs/dlgkit/link_control.h"
#include "tests/account/wizard_fixture.h"
#include "vault/pin_hint.h"

namespace {

using Testkit::HttpReply;
using Varnock::TokenId;

constexpr char kEmail[] = "ann@example.test";
constexpr char kPin[] = "first-pin-1";
constexpr char kNewPin[] = "second-pin-2";
// In hex these are F100001000 and F100002000, the form in which requests and scripted replies name
// them.
const TokenId kFirst{{0xF1, 0x00, 0x00, 0x10, 0x00}};
const TokenId kOther{{0xF1, 0x00, 0x00, 0x20, 0x00}};

class SoftTokenWizard : public WizardTest {
protected:
    // Page 2 filled with the old and the new PIN and confirmed: true once the
    // one message box it leads to was answered and page 2 shows again.
    static bool ChangePinOnPageTwo(CAddSoftTokenDlg& wizard) {
        Fill(wizard, kCtlOldPin, kPin);
        Fill(wizard, kCtlNewPin, kNewPin);
        Fill(wizard, kCtlConfirmPin, kNewPin);
        // Scripted before the click, so that the answer is ready when the box comes up.
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        // The list of shown boxes grows over the whole test, so waiting for a size of 1 works just
        // in tests that showed no box before.
        return WaitFor([] { return Guikit::ShownMessageBoxes().size() == 1; }) && WaitForPage(wizard, 2);
    }
};

// Follows a new user through page 3 (address and PIN), 5 (account details), 6 (phone) and 7
// (code). Each page is first given bad input where the wizard can refuse it by itself, except 6
// and 7, and the service must not hear of those attempts.
TEST_F(SoftTokenWizard, NewUserEnrolsCreatesAccountVerifiesAndThenLogsIn) {
    // The same id as kFirst, written as one number, so the login at the end can use kFirst.
    service_->SetNextSoftToken(0xF100001000ULL, 0);
    CAddSoftTokenDlg wizard(vault_);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        // A failed ASSERT in here returns from the lambda, not from the test.
        ASSERT_EQ(wizard.CurrentPage(), 3);
        // An empty field stops with a word, the focus in it; text that is
        // no e-mail address stops the same way, before any request.
        Guikit::ScriptMessageBoxes({wxOK, wxOK, wxOK});
        // Takes the first of the three scripted answers; the loop below uses up the other two, one
        // for each bad address.
        ClickOk(wizard);
        ASSERT_TRUE(WaitFor([] { return true; }, 0));
        EXPECT_FALSE(wizard.IsBusy());
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, "Please enter your e-mail address.");
        EXPECT_EQ(wxWindow::FindFocus(), Edit(wizard, kCtlEmail));
        // Both PIN boxes are filled with a matching PIN, so the address is the one thing left to
        // refuse. The expected text comes from EmailAddressProblem, which ties the box to that
        // check and not to a fixed wording.
        for (const std::string& notAnAddress : {std::string("notanemail"), std::string(128, 'A')}) {
            Fill(wizard, kCtlEmail, notAnAddress);
            Fill(wizard, kCtlNewPin, kPin);
            Fill(wizard, kCtlConfirmPin, kPin);
            ClickOk(wizard);
            EXPECT_FALSE(wizard.IsBusy());
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, EmailAddressProblem(notAnAddress));
        }
        EXPECT_EQ(wizard.GetTitle(), LoadStringEntry(3194)) << "a refused address is no account";
        EXPECT_TRUE(service_->Requests().empty());
        EXPECT_TRUE(Varnock::EnumerateSoftTokenFiles().empty()) << "nothing made for a refused address";
        Fill(wizard, kCtlEmail, kEmail);
        // A PIN box takes no more than the sign-in's limit.
        Fill(wizard, kCtlNewPin, std::string(kMaxPinTextLength + 10, 'x'));
        EXPECT_EQ(Edit(wizard, kCtlNewPin)->GetValue().length(), kMaxPinTextLength);
        // A paste past it is cut and told in a box captioned as the wizard's own.
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString('y', kMaxPinTextLength + 10)));
        wxTheClipboard->Close();
        Guikit::ScriptMessageBoxes({wxOK});
        // The box is already full of x; selecting it lets the paste replace that text, and the
        // value checked below is then y throughout.
        Edit(wizard, kCtlNewPin)->SelectAll();
        Edit(wizard, kCtlNewPin)->Paste();
        // One box for the empty field and two for the bad addresses came before, so the paste's
        // box is the fourth, at index 3.
        ASSERT_TRUE(Guikit::RunUntil([] { return Guikit::ShownMessageBoxes().size() == 4; }));
        EXPECT_EQ(Guikit::ShownMessageBoxes()[3].caption, "Quillon Security");
        EXPECT_EQ(Edit(wizard, kCtlNewPin)->GetValue(), wxString('y', kMaxPinTextLength));
        Fill(wizard, kCtlNewPin, kPin);
        Fill(wizard, kCtlConfirmPin, "different");
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 5u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[4].message, LoadStringEntry(3112));
        // Two PINs that differ are both cleared, unlike a PIN change the server refuses, where the
        // page keeps what was typed.
        EXPECT_EQ(Edit(wizard, kCtlNewPin)->GetValue(), "");
        EXPECT_EQ(Edit(wizard, kCtlConfirmPin)->GetValue(), "");
        EXPECT_TRUE(service_->Requests().empty());

        Fill(wizard, kCtlNewPin, kPin);
        Fill(wizard, kCtlConfirmPin, kPin);
        ClickOk(wizard);
        // No account was added to the service for this address, so the wizard asks for the account
        // details before the phone.
        ASSERT_TRUE(WaitForPage(wizard, 5));
        AccountScreen::SavePictureIfAsked(&wizard, "soft_token_wizard_page5_account");
        // Picking a country fills the dialling code; the placeholder empties it.
        auto* countries = static_cast<wxComboBox*>(wizard.FindWindow(kCtlCountry));
        // The count includes the placeholder at index 0.
        ASSERT_EQ(countries->GetCount(), 244u);
        countries->SetStringSelection(wxString::FromUTF8("Congo  +243"));
        // Setting a selection from code sends no event in wxWidgets, so the event a user's choice
        // would cause is fired by hand.
        Guikit::Fire(countries, wxEVT_COMBOBOX);
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "+243");
        countries->SetSelection(0);
        Guikit::Fire(countries, wxEVT_COMBOBOX);
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "");
        EXPECT_EQ(wizard.GetTitle(), LoadFormattedString(3213, std::wstring(L"ann@example.test")));
        auto* questions = static_cast<wxComboBox*>(wizard.FindWindow(kCtlQuestion));
        ASSERT_EQ(questions->GetCount(), 3u);
        EXPECT_FALSE(wizard.FindWindow(kCtlAnswer)->IsShown());
        // Entry 1 has to be the question whose text the create-account request is checked for at
        // the end.
        questions->SetSelection(1);
        Guikit::Fire(questions, wxEVT_COMBOBOX);
        EXPECT_TRUE(wizard.FindWindow(kCtlAnswer)->IsShown()) << "a chosen question asks for its answer";
        Fill(wizard, kCtlName, "Ann Example");
        // Typed by hand after the placeholder emptied the box, so +44 belongs to no chosen
        // country; it must still reach page 6 and the phone request.
        Fill(wizard, kCtlDialCode, "+44");
        Fill(wizard, kCtlAnswer, "Rex");
        // A number of letters is refused before the service hears of it.
        Fill(wizard, kCtlPhone, "call me");
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        EXPECT_FALSE(wizard.IsBusy());
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, PhoneNumberProblem("call me"));
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Quillon Security");
        EXPECT_EQ(wxWindow::FindFocus(), Edit(wizard, kCtlPhone));
        // Asks for this one script because the way to page 5 has already sent other requests.
        EXPECT_TRUE(service_->RequestsOf("create-account.php").empty());
        Fill(wizard, kCtlPhone, "5550100");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 6));
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "+44") << "the typed code stays with its number";
        Fill(wizard, kCtlPhone, "5550100");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 7));
        Fill(wizard, kCtlCode, "123456");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    // In these tests 1 means the wizard's work is done, 2 that it was left or cancelled, and 3
    // that another user is to be chosen or the token was not found.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(std::string(wizard.ChosenPin()), kPin);
    // Logs in at the vault server itself, which shows that the PIN works there and not merely that
    // the wizard reported success.
    EXPECT_EQ(LoginWith(kFirst, kPin), 0);

    const auto create = service_->RequestsOf("create-account.php");
    // Exactly one: the click with the bad phone number must not have sent its own. The size is
    // asserted before the element is used.
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].fields.at("question"), "What was the name of your first pet?");
    EXPECT_EQ(create[0].fields.at("answer"), "Rex");
    EXPECT_EQ(create[0].fields.at("softtoken"), "F100001000");
    const auto start = service_->RequestsOf("start-phone-verify.php");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].fields.at("country_code"), "+44");
    const auto check = service_->RequestsOf("check-phone-verify.php");
    ASSERT_EQ(check.size(), 1u);
    // Checks that the field is present and filled, not what it holds; at() throws when the field
    // is missing.
    EXPECT_FALSE(check[0].fields.at("EncData").empty());
    ExpectNoRequestHolds(kPin);
}

// With a stored token and true as the third argument the wizard starts on page 4, which takes a
// new PIN without the old one. The account exists, so page 5 is skipped and the phone page
// follows.
TEST_F(SoftTokenWizard, ResetSendsResetPinUntilRecreatedAndOnlyTheNewPinLogsIn) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), true);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        ASSERT_EQ(wizard.CurrentPage(), 4);
        Fill(wizard, kCtlNewPin, kNewPin);
        Fill(wizard, kCtlConfirmPin, kNewPin);
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 6));
        EXPECT_EQ(Edit(wizard, kCtlDialCode)->GetValue(), "+1") << "no code typed: the default";
        Fill(wizard, kCtlPhone, "5550100");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 7));
        // "Didn't get code?" goes back to the phone page.
        auto* resend = static_cast<Dlgkit::LinkControl*>(wizard.FindWindow(kCtlLinkResend));
        resend->ActivateLink(0);
        ASSERT_TRUE(WaitForPage(wizard, 6));
        // The phone number is not typed again: the page still has it from the first visit.
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 7));
        Fill(wizard, kCtlCode, "123456");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 1);
    const auto queries = service_->RequestsOf("query-soft-token.php");
    ASSERT_EQ(queries.size(), 2u);
    // Both status queries must carry the reset mark, the later one included.
    for (const auto& q : queries) EXPECT_EQ(q.fields.at("ResetPIN"), "1");
    // The old PIN must fail and the new one work. The second login also shows that the server can
    // be reached, so the first failure is a refusal.
    EXPECT_NE(LoginWith(kFirst, kPin), 0);
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
    ExpectNoRequestHolds(kNewPin);
    ExpectNoRequestHolds(kPin);
}

// The service refuses a wrong code with its reason: the user reads it and
// types the code again on the same page.
TEST_F(SoftTokenWizard, AWrongCodeIsToldAndTheCodePageStays) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), true);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        Fill(wizard, kCtlNewPin, kNewPin);
        Fill(wizard, kCtlConfirmPin, kNewPin);
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 6));
        Fill(wizard, kCtlPhone, "5550100");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForPage(wizard, 7));
        // The test service takes 123456 and refuses this code.
        Fill(wizard, kCtlCode, "999999");
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        // The refusal comes with the service's reply, some time after the click, so the box is
        // waited for.
        ASSERT_TRUE(WaitFor([] { return Guikit::ShownMessageBoxes().size() == 1; }));
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
                  "The verification code is not correct. Please check it and try again.");
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, LoadStringEntry(3100));
        ASSERT_TRUE(WaitForPage(wizard, 7)) << "the code page again, not Send Code";
        Fill(wizard, kCtlCode, "123456");
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 1);
    // The new PIN signs in although the first code was refused.
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
}

TEST_F(SoftTokenWizard, PinChangeShowsTheServersTextInsteadOfTheNetworkMessage) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    // Installed after the token is stored, because making the token needs the same server to
    // answer normally.
    vault_server_->SetHandler(0x41, [](const Testkit::VaultTestServer::Request&) {
        Testkit::VaultTestServer::Reply reply;
        reply.status = 5;
        reply.text = "This soft token is locked by your administrator.";
        return reply;
    });
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), false);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        ASSERT_EQ(wizard.CurrentPage(), 2);
        // The address belongs to the stored token, so it is shown but cannot be changed here.
        EXPECT_FALSE(Edit(wizard, kCtlEmail)->IsEditable());
        EXPECT_EQ(Edit(wizard, kCtlEmail)->GetValue(), kEmail);
        ASSERT_TRUE(ChangePinOnPageTwo(wizard));
        EXPECT_EQ(Edit(wizard, kCtlNewPin)->GetValue(), kNewPin) << "the page keeps what was typed";
        // The test closes the wizard itself, so the 2 checked below is this value and not a
        // verdict of the wizard.
        wizard.EndDialog(2);
    });
    EXPECT_EQ(rc, 2);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, "This soft token is locked by your administrator.");
    EXPECT_NE(Guikit::ShownMessageBoxes()[0].style & wxICON_WARNING, 0);
    // The PIN change is between the wizard and the vault server; a refusal there must not lead to
    // a request to the account service.
    EXPECT_TRUE(service_->Requests().empty());
}

// The server took the PIN change but its reply was lost: the wizard says the
// outcome is not known and that both PINs are kept, never "failed"; the new
// PIN then signs in.
TEST_F(SoftTokenWizard, APinChangeWhoseReplyIsLostSaysSo) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    // The handler still carries out the command, so the server has the new PIN while the wizard
    // sees a closed connection. Set after the token is stored, and good for one request, so the
    // login at the end gets its replies.
    vault_server_->LoseReplyNext(0x42);
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), false);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        ASSERT_EQ(wizard.CurrentPage(), 2);
        ASSERT_TRUE(ChangePinOnPageTwo(wizard));
        wizard.EndDialog(2);
    });
    EXPECT_EQ(rc, 2);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
              LoadFormattedString(3253, std::wstring(L"ann@example.test")));
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
}

TEST_F(SoftTokenWizard, TokenNotFoundWarnsAndEndsWithThreeKeepingTheFile) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    // A second token lets the test see that neither the named file nor a neighbour's is removed.
    StoreVerifiedToken(kOther, "bob@example.test", kPin);
    FormMap status;
    status["Status"] = "Token Not Found";
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), false, &status);
    Guikit::ScriptMessageBoxes({wxOK});
    // Run without a script of steps: the status given to the constructor is enough for the wizard
    // to show its box and end by itself.
    EXPECT_EQ(wizard.DoModal(nullptr), 3);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
              LoadFormattedString(3231, std::wstring(L"ann@example.test")));
    // The account service is not the server the soft token is registered with.
    Varnock::SoftTokenAssociation record;
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kFirst, record), 0);
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kOther, record), 0);
}

// Cancel during a request ends it at once: the wizard closes while the
// service still holds the request, and acts on nothing.
TEST_F(SoftTokenWizard, CancelWhileBusyEndsTheRequestAtOnceActingOnNothing) {
    HttpReply held;
    held.fault = HttpReply::Fault::kHold;
    // The service takes the request and holds back the answer, which keeps the wizard busy until
    // the test cancels.
    service_->Override("request-soft-token.php", held);
    // With timeouts this long, an end within the wait can come from the cancel and not from a
    // request that timed out. TearDown puts the defaults back.
    SetAccountFormTimeouts({60000, 300, 600000});  // far beyond the wait for the end
    CAddSoftTokenDlg wizard(vault_);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        Fill(wizard, kCtlEmail, kEmail);
        Fill(wizard, kCtlNewPin, kPin);
        Fill(wizard, kCtlConfirmPin, kPin);
        ClickOk(wizard);
        // Cancel is clicked once the request is under way; earlier it would test closing an idle
        // wizard.
        ASSERT_TRUE(WaitFor([&] { return wizard.IsBusy(); }));
        Guikit::Click(wizard.FindWindow(2));
        ASSERT_TRUE(WaitForEnd(wizard)) << "while the service still holds the request";
        EXPECT_FALSE(wizard.FindWindow(2)->IsEnabled());
    });
    // Released after the dialog has ended, so the answer cannot be what ended it.
    service_->Server().ReleaseHeld();
    EXPECT_EQ(rc, 2);
    EXPECT_TRUE(service_->RequestsOf("query-soft-token.php").empty()) << "no status query follows";
    EXPECT_TRUE(Varnock::EnumerateSoftTokenFiles().empty()) << "no soft token is written";
}

TEST_F(SoftTokenWizard, ReplyNamingAnotherSoftTokenLeavesItsFile) {
    StoreVerifiedToken(kOther, "bob@example.test", kPin);
    // The reply to the new user's request names kOther, which is already stored for another
    // address; the wizard must refuse it and not write over that file.
    service_->Override("request-soft-token.php", HttpReply::Text(200, "softtoken=F100002000&cnt=0"));
    CAddSoftTokenDlg wizard(vault_);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        Fill(wizard, kCtlEmail, kEmail);
        // A different PIN from the stored token's: had the file been replaced, kOther would sign
        // in with kNewPin and no longer with kPin, which the last two checks would show.
        Fill(wizard, kCtlNewPin, kNewPin);
        Fill(wizard, kCtlConfirmPin, kNewPin);
        Guikit::ScriptMessageBoxes({wxOK});
        ClickOk(wizard);
        ASSERT_TRUE(WaitFor([] { return Guikit::ShownMessageBoxes().size() == 1; }));
        // After the message the wizard is back on the first page, where the user can leave with 3.
        ASSERT_TRUE(WaitForPage(wizard, 3));
        Guikit::Click(wizard.FindWindow(3212));  // "Change User"
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, LoadStringEntry(3214));
    EXPECT_EQ(LoginWith(kOther, kPin), 0) << "the other soft token is untouched";
    EXPECT_NE(LoginWith(kOther, kNewPin), 0);
}

TEST_F(SoftTokenWizard, RecoveryPageOpensTheSiteWithTheTokenAndEndsWithTwo) {
    StoreVerifiedToken(kFirst, kEmail, kPin);
    FormMap status;
    status["Status"] = "Recovery Required";
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), false, &status);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        // This status opens page 11 directly, in place of the PIN change on page 2 that the same
        // arguments give without a status.
        ASSERT_EQ(wizard.CurrentPage(), 11);
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 2);
    ASSERT_EQ(opened_.size(), 1u);
    // The token goes along as its hex id; the e-mail address is not part of the link.
    EXPECT_EQ(opened_[0], "https://id.test.invalid/recover-pin?F100001000");
}

TEST_F(SoftTokenWizard, AnotherServersTokenEndsAfterItsPinChange) {
    Varnock::VaultClient creator;
    // Made directly and not with StoreVerifiedToken, which would also register the token with the
    // account service.
    ASSERT_EQ(creator.CreateSoftToken("LOCALHOST", vault_server_->Port(), kFirst, 1, kEmail, kPin, "", false),
              0);
    // Changed after the token is made: the token's host is now no longer the configured vault
    // host, so verification with the account service does not apply to it.
    SetAccountSetting("vault_host", "vault.test.invalid");
    FormMap status;
    status["Status"] = "Verification Required";
    CAddSoftTokenDlg at_once(vault_, EntryOf(kFirst), false, &status);
    // Even a status that asks for verification ends at once with 1, with no page to fill in.
    EXPECT_EQ(at_once.DoModal(nullptr), 1);
    CAddSoftTokenDlg wizard(vault_, EntryOf(kFirst), false);
    const int rc = AccountScreen::RunDialog(wizard, [&] {
        Fill(wizard, kCtlOldPin, kPin);
        Fill(wizard, kCtlNewPin, kNewPin);
        Fill(wizard, kCtlConfirmPin, kNewPin);
        // ChangePinOnPageTwo does not fit here: a change that succeeds shows no box and does not
        // return to page 2.
        ClickOk(wizard);
        ASSERT_TRUE(WaitForEnd(wizard));
    });
    EXPECT_EQ(rc, 1);
    // Covers both wizards: neither may ask the account service about this token.
    EXPECT_TRUE(service_->Requests().empty());
    EXPECT_EQ(LoginWith(kFirst, kNewPin), 0);
}

}  // namespace
