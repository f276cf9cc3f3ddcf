// The wizard's pages and the PIN change as the user types: status lines and
// buttons, the boxes they show, the token pulled out and put back, and the
// PIN change written to a simulated token.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/personalize/change_pin_dialog.h"
#include "client/personalize/personalize_rules.h"
#include "client/personalize/personalize_wizard.h"
#include "tests/client/master_fixture.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"

namespace MasterTests {
namespace {

using Varnock::wxChangePin;
using Varnock::wxPersonalizeDesc;
using Varnock::wxPersonalizePin;
using Varnock::wxPersonalizePq;

// Lists the caption of each box shown so far in the test, oldest first. The list keeps growing
// across ScriptMessageBoxes calls, so a later expectation has to repeat the earlier boxes. The
// captions become UTF-8 strings to compare with plain literals.
std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
        captions.push_back(box.caption.utf8_string());
    return captions;
}

TEST(PersonalizePages, PinPage) {
    wxPersonalizePin page(nullptr);
    EXPECT_EQ(page.GetTitle(), "Personalize USB token (Step 1 of 3)");
    // RunModal runs the lambda while the page is modal and returns the code the page was closed
    // with, so the lambda has to end by clicking a button that closes it.
    const int result = Guikit::RunModal(page, [&] {
        EXPECT_FALSE(page.nextButton->IsEnabled());
        Guikit::Type(page.pinEdit, "abcd1234");
        // The verification is still empty here, yet the status speaks of a mismatch: the length
        // rules are already met by the eight characters of the PIN.
        EXPECT_EQ(Label(page.statusText), "The PINs do not match.");
        Guikit::Type(page.verifyPinEdit, "abcd1234");
        EXPECT_EQ(Label(page.statusText), "The PINs match and are valid.");
        EXPECT_TRUE(page.nextButton->IsEnabled());
        PictureIfAsked(&page, "personalize_pin");

        // A ninth character goes nowhere, in either field, as in the
        // token's other PIN fields; no box.
        for (wxTextCtrl* edit : {page.pinEdit, page.verifyPinEdit}) {
            // Type adds to the text already there, so both fields start this loop full. The limit
            // in the fields matters because WizardPinVerdict leaves Next enabled for two equal
            // PINs of nine characters.
            Guikit::Type(edit, "5");
            EXPECT_EQ(edit->GetValue().length(), 8u);
            Guikit::Type(edit, wxString('7', 70));
            EXPECT_EQ(edit->GetValue().length(), 8u);
        }
        EXPECT_EQ(Label(page.statusText), "The PINs match and are valid.");
        EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());

        // SetValue replaces the whole text, where Type could add nothing to a full field. Four
        // digits are the shortest PIN the rules accept, so Next stays enabled and the click closes
        // the page.
        page.pinEdit->SetValue("2468");
        page.verifyPinEdit->SetValue("2468");
        Guikit::Click(page.nextButton);
    });
    EXPECT_EQ(result, Varnock::kWizardForward);
}

TEST(PersonalizePages, QuestionPage) {
    wxPersonalizePq page(nullptr);
    wxCommandEvent made(wxEVT_TEXT, 0);
    // Runs the text handler once by hand before the page is shown, so the start state checked
    // below is the one after a handler run.
    page.OnQuestionAnswerText(made);
    // Entry 1 serves as a ready-made question: choosing it must enable the answer and turn Skip
    // into Next, which the placeholder does not do.
    const wxString pet = page.question1Combo->GetString(1);
    const int result = Guikit::RunModal(page, [&] {
        EXPECT_EQ(page.nextButton->GetLabel(), "Skip >");
        EXPECT_TRUE(page.nextButton->IsEnabled());
        EXPECT_FALSE(page.answer1Edit->IsEnabled());
        PictureIfAsked(&page, "personalize_questions_start");

        page.question1Combo->SetValue(pet);
        EXPECT_TRUE(page.answer1Edit->IsEnabled());
        EXPECT_EQ(page.nextButton->GetLabel(), "Next >");
        EXPECT_FALSE(page.nextButton->IsEnabled());
        // Three characters are enough to enable Next, since typing only asks for an answer that is
        // not empty. The minimum of four is judged on the click, so the reply to the box must be
        // scripted before it.
        Guikit::Type(page.answer1Edit, "Rex");
        EXPECT_TRUE(page.nextButton->IsEnabled());
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(page.nextButton);
        EXPECT_EQ(Captions(), std::vector<std::string>{"Answer is Too Short"});
        EXPECT_FALSE(page.nextButton->IsEnabled());

        // A character outside ASCII: the box at every change while it stays.
        Guikit::ScriptMessageBoxes({wxOK, wxOK});
        // Two characters typed are two changes, and the accented letter is in the text after both,
        // so two boxes appear and two replies are scripted.
        Guikit::Type(page.answer1Edit, wxString::FromUTF8("\xC3\xA9!"));
        EXPECT_EQ(Captions(),
                  (std::vector<std::string>{"Answer is Too Short", "Invalid Answer", "Invalid Answer"}));
        EXPECT_FALSE(page.nextButton->IsEnabled());

        // Back to the placeholder: the answer goes, with no box and no loop.
        page.question1Combo->SetValue(Varnock::kNoQuestionChosen);
        EXPECT_TRUE(page.answer1Edit->IsEmpty());
        EXPECT_FALSE(page.answer1Edit->IsEnabled());
        EXPECT_EQ(page.nextButton->GetLabel(), "Skip >");
        // Still the three boxes from before: one for the short answer and two for the accented
        // letter. Emptying the answer is itself a change of text and must not add a fourth.
        EXPECT_EQ(Guikit::ShownMessageBoxes().size(), 3u);

        // A question typed in a box stops at 128 characters.
        page.question2Combo->SetValue(wxString('q', 127));
        // The typed q is the 128th character and stays; the question mark would be the 129th and
        // is dropped.
        Guikit::Type(page.question2Combo, "q?");
        EXPECT_EQ(page.question2Combo->GetValue(), wxString('q', 128));
        Guikit::Type(page.answer2Edit, "four");
        Guikit::Click(page.backButton);
    });
    EXPECT_EQ(result, Varnock::kWizardBack);
}

// Finish follows the owner's name: one character enables it and an emptied field disables it
// again. It closes the page with the same code as Next on the PIN page.
TEST(PersonalizePages, OwnerPage) {
    wxPersonalizeDesc page(nullptr);
    const int result = Guikit::RunModal(page, [&] {
        EXPECT_FALSE(page.finishButton->IsEnabled());
        Guikit::Type(page.fullNameEdit, "A");
        EXPECT_TRUE(page.finishButton->IsEnabled());
        page.fullNameEdit->SetValue("");
        EXPECT_FALSE(page.finishButton->IsEnabled());
        Guikit::Type(page.fullNameEdit, "Ann");
        Guikit::Click(page.finishButton);
    });
    EXPECT_EQ(result, Varnock::kWizardForward);
}

class ChangePinTest : public MasterDialogTest {
protected:
    // A personalized ordinary token without questions, PIN 1234.
    Testkit::TokenSimulator& Personalized() {
        Testkit::TokenSimulator& sim = Blank(kOrdinaryKind, 30);
        // The token is personalized before it is plugged in, so the selection below meets a token
        // that already has its owner's name and PIN.
        Testkit::PersonalizeSimToken(sim, "Ann", "1234");
        Plug(sim);
        token_ = std::make_unique<Varnock::Token>();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_EQ(token_->SelectById(sim.AppletId()), 0);
        return sim;
    }
    static void TypeNewPin(wxChangePin& dialog, const wxString& pin) {
        Guikit::Type(dialog.newPinEdit, pin);
        Guikit::Type(dialog.verifyPinEdit, pin);
    }
    void TearDown() override {
        // The handle is released before the base fixture cleans up; left to the destructor, it
        // would go only afterwards. The dialogs hold a bare pointer to it but are locals of the
        // test body, so they are gone by now.
        token_.reset();
        MasterDialogTest::TearDown();
    }
    std::unique_ptr<Varnock::Token> token_;
};

TEST_F(ChangePinTest, UnpluggedTokenDisablesOk) {
    Testkit::TokenSimulator& sim = Personalized();
    wxChangePin dialog(nullptr, token_.get());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Label(dialog.descriptionText), "USB token - Ann");
        EXPECT_EQ(Label(dialog.statusText), "A PIN must be specified to continue.");
        // No edit takes more than the token's longest PIN.
        for (wxTextCtrl* edit : {dialog.currentPinEdit, dialog.newPinEdit, dialog.verifyPinEdit}) {
            Guikit::Type(edit, "1234567890");
            EXPECT_EQ(edit->GetValue(), "12345678");
            // ChangeValue sends no text event, unlike SetValue, so clearing does not run the
            // dialog's handlers. The fields must be empty again because the typing below adds to
            // what they hold.
            edit->ChangeValue(wxString());
        }
        Guikit::Type(dialog.currentPinEdit, "1234");
        TypeNewPin(dialog, "5678");
        EXPECT_TRUE(dialog.okButton->IsEnabled());
        PictureIfAsked(&dialog, "change_pin");
        Unplug(sim);
        // The dialog notices the missing token on its own, some time after Unplug, so the test
        // waits for the button instead of checking it at once.
        EXPECT_TRUE(WaitFor([&] { return !dialog.okButton->IsEnabled(); }));
        EXPECT_EQ(Label(dialog.descriptionText), "Reconnect the expected USB token in order to continue.");
        Plug(sim);
        // Nothing is retyped after the token returns: OK can only come back if the three PIN
        // fields kept their text.
        EXPECT_TRUE(WaitFor([&] { return dialog.okButton->IsEnabled(); }));
        EXPECT_EQ(Label(dialog.descriptionText), "USB token - Ann");
        Guikit::Click(dialog.cancelButton);
    });
}

TEST_F(ChangePinTest, WrongCurrentPinThenChanged) {
    Testkit::TokenSimulator& sim = Personalized();
    wxChangePin dialog(nullptr, token_.get());
    const int result = Guikit::RunModal(dialog, [&] {
        Guikit::Type(dialog.currentPinEdit, "9999");
        TypeNewPin(dialog, "5678");
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);
        // An ASSERT, because the next line reads the first box and needs it to exist.
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        const MessageBoxRequest& refusal = Guikit::ShownMessageBoxes()[0];
        EXPECT_EQ(refusal.caption, "Verification Failed");
        EXPECT_EQ(refusal.message, "The PIN you specified was incorrect. There are 2 tries remaining.");
        EXPECT_TRUE(dialog.currentPinEdit->IsEmpty());
        EXPECT_EQ(dialog.newPinEdit->GetValue(), "5678") << "the new PIN is kept";
        // The new PIN and its verification still match, but the emptied current PIN alone keeps OK
        // disabled, as in ChangePinVerdict.
        EXPECT_FALSE(dialog.okButton->IsEnabled());

        Guikit::Type(dialog.currentPinEdit, "1234");
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Verification Failed", "PIN Changed"}));
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].message, "The USB token PIN was successfully changed.");
    // Reads the PIN from the simulated token itself, so the success box alone does not pass the
    // test.
    EXPECT_EQ(sim.ReferenceValue(Varnock::kReferencePin), Varnock::ReferenceCardForm(0x80, "5678"));
}

TEST_F(ChangePinTest, NotPersonalizedTokenIsNamedAndRulesStillApply) {
    Testkit::TokenSimulator& sim = Blank(kOrdinaryKind, 31);
    Plug(sim);
    token_ = std::make_unique<Varnock::Token>();
    ASSERT_EQ(token_->SelectById(sim.AppletId()), 0);
    wxChangePin dialog(nullptr, token_.get());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Label(dialog.descriptionText), "This USB token must first be personalized.");
        // The current PIN stays empty, and the status still judges the new one: the rules run
        // although the token has no owner yet.
        TypeNewPin(dialog, "123");
        EXPECT_EQ(Label(dialog.statusText), "The PIN must be at least four characters long.");
        Guikit::Click(dialog.cancelButton);
    });
}

}  // namespace
}  // namespace MasterTests
