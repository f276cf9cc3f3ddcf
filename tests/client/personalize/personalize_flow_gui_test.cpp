// The personalization flow end to end on simulated tokens: the PIN change,
// a repeated personalization read back from the token, the registration
// question of a new token and its pages, a Master registered to a
// GrandMaster first, and the offers after a new Master.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "client/personalize/ask_for_registration_dialog.h"
#include "client/personalize/change_pin_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/personalize/personalize_rules.h"
#include "client/personalize/personalize_wizard.h"
#include "client/master/register_token_dialog.h"
#include "tests/client/personalize_flow_fixture.h"
#include "platform/registry.h"
#include "platform/shell_open.h"
#include "token/card/card_connection.h"
#include "token/master/management_info.h"

namespace MasterTests {
namespace {

using Varnock::wxAskForRegistration;
using Varnock::wxChangePin;
using Varnock::wxPersonalizeDesc;
using Varnock::wxPersonalizePin;
using Varnock::wxPersonalizePq;
using Varnock::wxUsbPortalPrompt;

// What PersonalizeToken returns when the user leaves without personalizing: a cancelled page, Ask
// Me Later, or a registration page opened in the browser. It differs from 0 for success and from
// -2 for no token.
constexpr int kNotPersonalized = 16;

// The three pages as a user goes through them: a PIN, questions skipped, a name.
void ExpectWizard(const std::string& pin, const std::string& name) {
    // The texts are captured by value because these handlers run after ExpectWizard has returned,
    // when its reference parameters may already be gone.
    Expect<wxPersonalizePin>([pin](wxPersonalizePin& page) {
        Guikit::Type(page.pinEdit, pin);
        Guikit::Type(page.verifyPinEdit, pin);
        Guikit::Click(page.nextButton);
    });
    Expect<wxPersonalizePq>([](wxPersonalizePq& page) {
        // The button reads "Skip >" while no question is chosen and "Next >" once one is.
        EXPECT_EQ(page.nextButton->GetLabel(), "Skip >");
        Guikit::Click(page.nextButton);
    });
    Expect<wxPersonalizeDesc>([name](wxPersonalizeDesc& page) {
        Guikit::Type(page.fullNameEdit, name);
        Guikit::Click(page.finishButton);
    });
}

// Adds a simulated desktop to the flow fixture: opened addresses are recorded, their results are
// scripted, and the test decides whether the vault scheme counts as registered.
class PersonalizeFlow : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        previousShell_ = Platform::SetShellOpenHook([this](const std::string& address) {
            opened_.push_back(address);
            // Results are used up from the front, and an empty list means success. With one
            // kShellOpenNoHandler queued, the first opening fails and the second works.
            const int result = shellResults_.empty() ? Platform::kShellOpenOk : shellResults_.front();
            if (!shellResults_.empty()) shellResults_.erase(shellResults_.begin());
            return result;
        });
        // The member is read at the time of the check, so a test can change it after SetUp.
        previousScheme_ = Platform::SetVaultSchemeCheck([this] { return schemeRegistered_; });
    }
    // Both hooks hold a pointer to this fixture and must be gone before it is destroyed, or a
    // later opening would call into a dead object.
    void TearDown() override {
        Platform::SetShellOpenHook(previousShell_);
        Platform::SetVaultSchemeCheck(previousScheme_);
        FlowTest::TearDown();
    }

    std::vector<std::string> opened_;
    std::vector<int> shellResults_;
    bool schemeRegistered_ = true;

private:
    Platform::ShellOpenHook previousShell_;
    Platform::VaultSchemeCheck previousScheme_;
};

TEST_F(PersonalizeFlow, NoTokenSaysSo) {
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(client_->PersonalizeToken(), -2);
    EXPECT_EQ(Captions(), std::vector<std::string>{"USB token Not Found"});
}

// A token personalized without questions gets the PIN dialog in place of the wizard, and its
// description stays as it was.
TEST_F(PersonalizeFlow, PersonalizedWithoutQuestionsChangesThePin) {
    Testkit::TokenSimulator& sim = Blank(kOrdinaryKind, 40);
    Testkit::PersonalizeSimToken(sim, "Ann", "1234");
    Plug(sim);
    Select(sim);
    Expect<wxChangePin>([](wxChangePin& dialog) {
        Guikit::Type(dialog.currentPinEdit, "1234");
        Guikit::Type(dialog.newPinEdit, "5678");
        Guikit::Type(dialog.verifyPinEdit, "5678");
        // The answer is scripted inside the handler, ahead of the click, since pressing OK raises
        // the box.
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(client_->PersonalizeToken(), 0);
    EXPECT_TRUE(PinIs(sim, "5678"));
    EXPECT_EQ(Text(sim, Varnock::kTagDescription), "Ann");

    // Cancelling gives the same code although this token is already personalized: it reports how
    // this run ended, not the token's state.
    Expect<wxChangePin>([](wxChangePin& dialog) { Guikit::Click(dialog.cancelButton); });
    EXPECT_EQ(client_->PersonalizeToken(), kNotPersonalized);
}

// Stored questions lead to the full wizard instead of the PIN dialog. Questions and owner details
// come back filled in, while PINs and answers have to be typed again. Going back from the second
// page checks that typed text survives, so the handlers below run PIN, questions, PIN, questions,
// owner.
TEST_F(PersonalizeFlow, PersonalizedWithQuestionsIsRewrittenFromAFilledWizard) {
    Testkit::TokenSimulator& sim = Blank(kOrdinaryKind, 41);
    Testkit::PersonalizeSimToken(sim, "Ann", "1234", {"Pet?", "City?"}, {"tabby", "Oslo"});
    // These two texts reappear on the owner page, text8C as the email and text8D as the phone.
    Varnock::GroupList texts;
    texts.text8C = "ann@example.org";
    texts.text8D = "555 0100";
    sim.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(texts));
    Plug(sim);
    Select(sim);
    // The rights a repeated personalization needs, already held: no prompt.
    ASSERT_EQ(client_->token.VerifyPin("1234"), 0);
    // Answers are numbered from 1, so this proves "tabby", the answer to "Pet?".
    ASSERT_EQ(client_->token.VerifySecurityAnswer("tabby", 1), 0);

    // 127 characters and one of two bytes: 128 characters, 129 bytes.
    const wxString longQuestion = wxString('q', 127) + wxString::FromUTF8("\xC3\xA9");
    Expect<wxPersonalizePin>([](wxPersonalizePin& page) {
        EXPECT_FALSE(page.nextButton->IsEnabled());
        Guikit::Type(page.pinEdit, "2468");
        Guikit::Type(page.verifyPinEdit, "2468");
        Guikit::Click(page.nextButton);
    });
    // Capturing by reference works here because longQuestion lives in the test body, which
    // outlasts the PersonalizeToken call that runs this handler.
    Expect<wxPersonalizePq>([&](wxPersonalizePq& page) {
        EXPECT_EQ(page.question1Combo->GetValue(), "Pet?");
        EXPECT_EQ(page.question2Combo->GetValue(), "City?");
        EXPECT_EQ(page.question3Combo->GetValue(), Varnock::kNoQuestionChosen);
        // Stored answers are not shown. The fields of the two chosen questions are open for
        // typing, and the third stays disabled while its question is the placeholder.
        EXPECT_TRUE(page.answer1Edit->IsEmpty());
        EXPECT_TRUE(page.answer2Edit->IsEmpty());
        EXPECT_TRUE(page.answer1Edit->IsEnabled());
        EXPECT_TRUE(page.answer2Edit->IsEnabled());
        EXPECT_FALSE(page.answer3Edit->IsEnabled());
        EXPECT_EQ(page.nextButton->GetLabel(), "Next >");
        // Two questions are chosen but have no answers yet, so the page cannot be left forwards.
        EXPECT_FALSE(page.nextButton->IsEnabled());
        Guikit::Type(page.answer1Edit, "calico");
        // Dropping the second question and filling the third leaves a gap in the middle, which
        // checks that questions keep their own places when written.
        page.question2Combo->SetValue(Varnock::kNoQuestionChosen);
        page.question3Combo->SetValue(longQuestion);
        Guikit::Type(page.answer3Edit, "blue");
        PictureIfAsked(&page, "personalize_questions");
        Guikit::Click(page.backButton);
    });
    Expect<wxPersonalizePin>([](wxPersonalizePin& page) {
        EXPECT_EQ(page.pinEdit->GetValue(), "2468") << "a page shown again keeps its fields";
        Guikit::Click(page.nextButton);
    });
    Expect<wxPersonalizePq>([](wxPersonalizePq& page) {
        EXPECT_EQ(page.answer1Edit->GetValue(), "calico");
        Guikit::Click(page.nextButton);
    });
    Expect<wxPersonalizeDesc>([](wxPersonalizeDesc& page) {
        EXPECT_EQ(page.fullNameEdit->GetValue(), "Ann");
        EXPECT_EQ(page.emailEdit->GetValue(), "ann@example.org");
        EXPECT_EQ(page.phoneEdit->GetValue(), "555 0100");
        EXPECT_TRUE(page.finishButton->IsEnabled());
        // The name is the one owner field changed, so the checks below can tell a rewritten value
        // from a kept one.
        page.fullNameEdit->SetValue("Ann Berg");
        PictureIfAsked(&page, "personalize_owner");
        Guikit::Click(page.finishButton);
    });
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(client_->PersonalizeToken(), 0);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Personalization Complete"});
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, "USB token personalization completed successfully.");

    EXPECT_TRUE(PinIs(sim, "2468"));
    EXPECT_EQ(Text(sim, Varnock::kTagDescription), "Ann Berg");
    EXPECT_EQ(Text(sim, 0x5FC503), "Pet?");
    // Either form of "no question" is accepted; what must not remain is the old "City?".
    const std::string second = Text(sim, 0x5FC504);
    EXPECT_TRUE(second.empty() || second == "<none>")
        << "the placeholder is stored as no question: " << second;
    EXPECT_EQ(Text(sim, 0x5FC505), std::string(127, 'q')) << "cut before the character 128 bytes would split";
    // The token holds the answer in its card form, not as plain text, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(sim.ReferenceValue(Testkit::SimTokenAnswerRef(sim, 1)),
              Varnock::ReferenceCardForm(Testkit::SimTokenAnswerRef(sim, 1), "calico"));
    std::vector<uint8_t> list;
    ASSERT_TRUE(sim.DataObject(Varnock::kTagSecondGroupList, list));
    // The email was not touched in the wizard and has to survive the rewrite of the list that
    // holds it.
    EXPECT_EQ(Varnock::DecodeGroupList(list).text8C, "ann@example.org");
}

// One token serves all cases. That works because every case ends without writing to it, which the
// last two checks of the loop confirm before the next case begins.
TEST_F(PersonalizeFlow, RegistrationQuestionOfANewToken) {
    const char* const kRegistration = "https://register.test.invalid/register-token.php?0100002AFF";
    const char* const kDownload = "https://support.test.invalid/support/downloads.php";
    // The values index the buttons array in the handler below, so both must keep the same order.
    enum Button { kOnline, kHave, kNone, kLater };
    struct Case {
        const char* name;
        // Choosing No Master and then answering No to the box brings the question back, which is
        // why that case lists two buttons.
        std::vector<Button> questions;  // one per registration question shown
        bool schemeRegistered;
        std::vector<int> shell;  // what opening the pages gives, in turn
        std::vector<int> boxes;  // answers to the boxes, in turn
        std::vector<std::string> captions;
        std::vector<std::string> opened;
    } cases[] = {
        {"Ask Me Later", {kLater}, true, {}, {}, {}, {}},
        {"No Master, then No: asked again",
         {kNone, kLater},
         true,
         {},
         {wxNO},
         {"USB token Not Registered"},
         {}},
        {"online with the software installed", {kOnline}, true, {}, {}, {}, {kRegistration}},
        {"online without the software, No",
         {kOnline},
         false,
         {},
         {wxNO},
         {"USB token Software Not Installed"},
         {}},
        {"online without the software, Yes",
         {kOnline},
         false,
         {},
         {wxYES},
         {"USB token Software Not Installed"},
         {kDownload}},
        {"the browser fails once, OK tries again",
         {kOnline},
         true,
         {Platform::kShellOpenNoHandler},
         {wxOK},
         {"Error Opening Website"},
         {kRegistration, kRegistration}},
        {"the browser fails twice, Cancel",
         {kOnline},
         true,
         {Platform::kShellOpenNoHandler, Platform::kShellOpenNoHandler},
         {wxOK, wxCANCEL},
         {"Error Opening Website", "Error Opening Website"},
         {kRegistration, kRegistration}},
    };
    Testkit::TokenSimulator& sim = Factory(kOrdinaryKind, 42);
    // The registration address ends in these five bytes as upper-case hex: 01 00 00 2A FF becomes
    // 0100002AFF.
    sim.SetDataObject(Varnock::kTagStoredId, {0x01, 0x00, 0x00, 0x2A, 0xFF});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(sim);
        schemeRegistered_ = c.schemeRegistered;
        shellResults_ = c.shell;
        opened_.clear();
        // Earlier cases leave their boxes in the list, so only the captions from this position on
        // belong to the current case.
        const size_t before = Guikit::ShownMessageBoxes().size();
        for (Button button : c.questions) {
            Expect<wxAskForRegistration>([button](wxAskForRegistration& question) {
                EXPECT_EQ(question.GetTitle(), "USB token Registration Needed");
                PictureIfAsked(&question, "ask_for_registration");
                wxButton* const buttons[] = {question.registerOnlineButton, question.haveMasterButton,
                                             question.noMasterButton, question.askLaterButton};
                Guikit::Click(buttons[button]);
            });
        }
        // OK on "Error Opening Website" opens the same address again: one failure and one OK give
        // two entries in opened_. Cancel after a second failure stops there, also with two.
        Guikit::ScriptMessageBoxes(c.boxes);
        // Even a registration page that opens well gives this code, as the token itself has not
        // been personalized.
        EXPECT_EQ(client_->PersonalizeToken(), kNotPersonalized);
        const std::vector<std::string> all = Captions();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.captions);
        EXPECT_EQ(opened_, c.opened);
        EXPECT_EQ(Text(sim, Varnock::kTagDescription), "") << "nothing written";
        EXPECT_TRUE(PinIs(sim, kFactoryPin));
    }
}

TEST_F(PersonalizeFlow, PersonalizeNowFromThePromptRunsTheFlow) {
    Testkit::TokenSimulator& sim = Factory(kOrdinaryKind, 48);
    Select(sim);
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) {
        // The button may appear some time after the prompt, so the handler pumps events for up to
        // about ten seconds before giving up.
        EXPECT_TRUE(WaitFor([&] { return prompt.personalizeNowButton->IsShown(); }, 10000));
        Guikit::Click(prompt.personalizeNowButton);
    });
    Expect<wxAskForRegistration>(
        [](wxAskForRegistration& question) { Guikit::Click(question.noMasterButton); });
    ExpectWizard("1357", "Pupil 8");
    // Yes answers the "Not Registered" box and lets the wizard start, where No would bring the
    // question back; OK closes the completion box.
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    // The caller is told that the token stays locked although personalization succeeded, so a zero
    // result cannot be expected from this path.
    EXPECT_EQ(client_->UnlockToken(Varnock::kRightPin, 0, false), Varnock::kTokenStaysLocked);
    EXPECT_TRUE(PinIs(sim, "1357"));
    EXPECT_EQ(Text(sim, Varnock::kTagDescription), "Pupil 8");
}

TEST_F(PersonalizeFlow, StandAloneTokenIsPersonalized) {
    Testkit::TokenSimulator& sim = Factory(kOrdinaryKind, 43);
    Select(sim);
    Expect<wxAskForRegistration>(
        [](wxAskForRegistration& question) { Guikit::Click(question.noMasterButton); });
    ExpectWizard("2468", "Pupil 7");
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    EXPECT_EQ(client_->PersonalizeToken(), 0);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"USB token Not Registered", "Personalization Complete"}));
    EXPECT_TRUE(PinIs(sim, "2468"));
    EXPECT_EQ(Text(sim, Varnock::kTagDescription), "Pupil 7");
    // With all questions skipped, the first question's object holds a fixed text instead of
    // staying empty.
    EXPECT_EQ(Text(sim, 0x5FC503), Varnock::kNoQuestionsText);
    EXPECT_FALSE(PinVerified()) << "a first personalization forgets the credentials";
}

// The same kind of blank token takes two paths. When the factory PIN is accepted, the wizard opens
// at once; when it is refused, the user gets the PIN prompt without a Personalize Now button.
TEST_F(PersonalizeFlow, FactoryPinDecidesWhetherThePromptIsShown) {
    // A GrandMaster skips the registration question.
    Testkit::TokenSimulator& accepting = Factory(0x82, 44);
    Select(accepting);
    Expect<wxPersonalizePin>([](wxPersonalizePin& page) { Guikit::Click(page.cancelButton); });
    EXPECT_EQ(client_->PersonalizeToken(), kNotPersonalized);
    EXPECT_FALSE(PinVerified()) << "a cancelled wizard forgets the credentials";
    // Pulled out so that the second half works on a single connected token.
    Unplug(accepting);

    Testkit::TokenSimulator& refusing = Factory(0x82, 45);
    // The description is still empty, so apart from its serial this token differs from the first
    // one just in its PIN.
    Testkit::SetSimTokenPin(refusing, "87654321");
    Select(refusing);
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) {
        EXPECT_FALSE(prompt.personalizeNowButton->IsShown());
        Guikit::Click(prompt.cancelButton);
    });
    EXPECT_EQ(client_->PersonalizeToken(), kNotPersonalized);
    EXPECT_EQ(Text(refusing, Varnock::kTagDescription), "");
}

// Having a GrandMaster at hand inserts a registration before the wizard: its PIN is asked for, the
// register dialog applies the registration, and then the new Master's own pages follow.
TEST_F(PersonalizeFlow, UnregisteredMasterRegistersToAGrandMasterFirst) {
    Testkit::TokenSimulator& grandMaster = PlugMaster(0x82, 10);
    Testkit::TokenSimulator& master = Factory(0x81, 46);
    Select(master);
    Expect<wxAskForRegistration>(
        [](wxAskForRegistration& question) { Guikit::Click(question.haveMasterButton); });
    // The fixture unlocked the GrandMaster in its own handle, which does not unlock it for the
    // client, so the PIN is still asked for.
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) { EnterPin(prompt, kMasterPin); });
    Expect<Varnock::wxRegisterToken>([](Varnock::wxRegisterToken& dialog) {
        EXPECT_TRUE(dialog.isGrandMaster);
        // Apply is not enabled at once; events must be pumped until it is, or the click would come
        // too early.
        WaitFor([&] { return dialog.applyButton->IsEnabled(); });
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        Guikit::Click(dialog.closeButton);
    });
    ExpectWizard("2468", "Head");
    // Registered, ready; then the new Master's offers are declined.
    Guikit::ScriptMessageBoxes({wxOK, wxNO, wxNO});
    EXPECT_EQ(client_->PersonalizeToken(), 0);
    const std::vector<std::string> captions = Captions();
    // One box comes from the register dialog and three from the flow around it; the count is
    // asserted because the lines below index all four.
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], "Registration Complete");
    EXPECT_EQ(captions[1], "Master Ready to Personalize");
    EXPECT_EQ(captions[2], "Personalization Complete");
    EXPECT_EQ(captions[3], "Master Ready For Use");
    EXPECT_EQ(Guikit::ShownMessageBoxes()[3].message,
              "Would you like to register a USB token to this Master now?");
    // Read back from the new Master's own management object, so this proves the registration
    // reached the token and was not just announced.
    EXPECT_TRUE(Varnock::IsRegisteredTo(Management(master), grandMaster.AppletId()));
    EXPECT_TRUE(PinIs(master, "2468"));
    EXPECT_EQ(Text(master, Varnock::kTagDescription), "Head");
}

// Accepting both offers leads from the wizard to the groups dialog and on to the register dialog
// within one PersonalizeToken call. A GrandMaster gets no registration question, so the wizard
// comes first.
TEST_F(PersonalizeFlow, NewMasterOffersRunTheLoop) {
    Testkit::TokenSimulator& grandMaster = Factory(0x82, 47);
    Select(grandMaster);
    ExpectWizard("2468", "Office");
    // Groups: the PIN (the answer is the no-answer value), then OK saves.
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) { EnterPin(prompt, "2468"); });
    Expect<Varnock::wxCreateGroups>([](Varnock::wxCreateGroups& dialog) { Guikit::Click(dialog.okButton); });
    // Register: no PIN asked again.
    Expect<Varnock::wxRegisterToken>(
        [](Varnock::wxRegisterToken& dialog) { Guikit::Click(dialog.closeButton); });
    // The first Yes answers "Personalization Complete" and opens the groups; the second answers
    // "GrandMaster Ready For Use" and opens the register dialog.
    Guikit::ScriptMessageBoxes({wxYES, wxYES});
    EXPECT_EQ(client_->PersonalizeToken(), 0);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Personalization Complete", "GrandMaster Ready For Use"}));
    // The offer depends on the kind of token: a GrandMaster is offered a Master to register, while
    // a Master is offered a USB token.
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].message,
              "Would you like to register a Master to this GrandMaster now?");
    // The PIN entered for the groups served the register dialog as well, but it is not kept once
    // the flow ends.
    EXPECT_FALSE(PinVerified());
}

}  // namespace
}  // namespace MasterTests
