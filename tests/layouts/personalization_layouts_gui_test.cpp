/*
 * Tests five dialogs together: changing a PIN, the three personalization steps and the question
 * about registration. Each has a recording subclass, whose calls list shows which handler an event
 * reached. The plain classes are then run modally, to see what the base handlers do without any
 * overriding code, and inspected for their initial state. The last test types into a PIN field up
 * to its limit and one character beyond it.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/ask_for_registration.h"
#include "dialogs/layouts/change_pin.h"
#include "dialogs/layouts/personalize_desc.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/personalize_pq.h"
#include "tests/layouts/layout_checks.h"

namespace {

// Replaces the base OnOK, which would end the dialog with wxID_OK, by one that is recorded. The
// Cancel button has no handler of its own here.
struct RecChangePin : ChangePin, Recorder {
    using ChangePin::ChangePin;
    RECORD(OnPinText, wxCommandEvent)
    RECORD(OnPinMaxLen, wxCommandEvent)
    RECORD(OnOK, wxCommandEvent)
};

// Has no entry for Cancel, which ends this step with wxID_CANCEL without a handler declared here.
struct RecPersonalizePin : PersonalizePin, Recorder {
    using PersonalizePin::PersonalizePin;
    RECORD(OnPinText, wxCommandEvent)
    RECORD(OnPinMaxLen, wxCommandEvent)
    RECORD(OnNext, wxCommandEvent)
};

struct RecPersonalizePq : PersonalizePq, Recorder {
    using PersonalizePq::PersonalizePq;
    // One handler stands for six controls, so code overriding it must find out from the event or
    // from the fields which question or answer has changed.
    RECORD(OnQuestionAnswerText, wxCommandEvent)
    RECORD(OnBack, wxCommandEvent)
    RECORD(OnNext, wxCommandEvent)
};

struct RecPersonalizeDesc : PersonalizeDesc, Recorder {
    using PersonalizeDesc::PersonalizeDesc;
    RECORD(OnNameText, wxCommandEvent)
    RECORD(OnBack, wxCommandEvent)
    RECORD(OnFinish, wxCommandEvent)
};

// Covers three of the four buttons. The fourth, askLaterButton, simply cancels, as the table of
// endings shows.
struct RecAskForRegistration : AskForRegistration, Recorder {
    using AskForRegistration::AskForRegistration;
    RECORD(OnRegisterOnline, wxCommandEvent)
    RECORD(OnHaveMaster, wxCommandEvent)
    RECORD(OnNoMaster, wxCommandEvent)
};

TEST(PersonalizationLayouts, EachEventReachesItsHandler) {
    RecChangePin changePin(nullptr, "test");
    // The current PIN has a row for text but none for the length limit; OnPinMaxLen is checked for
    // the two fields that make up the new PIN.
    ExpectEachEventReachesItsHandler<RecChangePin>(changePin,
                                                   {
                                                       ON(currentPinEdit, wxEVT_TEXT, OnPinText),
                                                       ON(newPinEdit, wxEVT_TEXT, OnPinText),
                                                       ON(verifyPinEdit, wxEVT_TEXT, OnPinText),
                                                       ON(newPinEdit, wxEVT_TEXT_MAXLEN, OnPinMaxLen),
                                                       ON(verifyPinEdit, wxEVT_TEXT_MAXLEN, OnPinMaxLen),
                                                       ON(okButton, wxEVT_BUTTON, OnOK),
                                                   });
    RecPersonalizePin pin(nullptr, "test");
    // Here pinEdit is itself the new PIN, so unlike the current PIN above it is expected to report
    // its length limit too.
    ExpectEachEventReachesItsHandler<RecPersonalizePin>(pin,
                                                        {
                                                            ON(pinEdit, wxEVT_TEXT, OnPinText),
                                                            ON(verifyPinEdit, wxEVT_TEXT, OnPinText),
                                                            ON(pinEdit, wxEVT_TEXT_MAXLEN, OnPinMaxLen),
                                                            ON(verifyPinEdit, wxEVT_TEXT_MAXLEN, OnPinMaxLen),
                                                            ON(nextButton, wxEVT_BUTTON, OnNext),
                                                        });
    RecPersonalizePq questions(nullptr, "test");
    // Eight rows lead to three handlers: the three questions and three answers share
    // OnQuestionAnswerText, while Back and Next have one each.
    ExpectEachEventReachesItsHandler<RecPersonalizePq>(
        questions, {
                       ON(question1Combo, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(question2Combo, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(question3Combo, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(answer1Edit, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(answer2Edit, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(answer3Edit, wxEVT_TEXT, OnQuestionAnswerText),
                       ON(backButton, wxEVT_BUTTON, OnBack),
                       ON(nextButton, wxEVT_BUTTON, OnNext),
                   });
    RecPersonalizeDesc description(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecPersonalizeDesc>(description,
                                                         {
                                                             ON(fullNameEdit, wxEVT_TEXT, OnNameText),
                                                             ON(backButton, wxEVT_BUTTON, OnBack),
                                                             ON(finishButton, wxEVT_BUTTON, OnFinish),
                                                         });
    RecAskForRegistration question(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecAskForRegistration>(
        question, {
                      ON(registerOnlineButton, wxEVT_BUTTON, OnRegisterOnline),
                      ON(haveMasterButton, wxEVT_BUTTON, OnHaveMaster),
                      ON(noMasterButton, wxEVT_BUTTON, OnNoMaster),
                  });
}

TEST(PersonalizationLayouts, BaseHandlersEndTheDialogs) {
    // OK and Next start disabled, and a disabled button sends no click, so those rows enable it
    // first. In the base classes, Back and Next leave the dialog open: moving between steps is
    // left to overriding code. In this table only the OK of the PIN change returns wxID_OK; the
    // other ways out return wxID_CANCEL.
    ExpectEndings({
        {"change PIN OK, once enabled", Make<ChangePin>(), ENABLE_AND_CLICK(ChangePin, okButton), wxID_OK},
        {"change PIN Cancel", Make<ChangePin>(), CLICK(ChangePin, cancelButton), wxID_CANCEL},
        {"change PIN Escape", Make<ChangePin>(), PressEscape, wxID_CANCEL},
        {"change PIN close box", Make<ChangePin>(), CloseBox, wxID_CANCEL},
        {"step 1 Cancel", Make<PersonalizePin>(), CLICK(PersonalizePin, cancelButton), wxID_CANCEL},
        {"step 1 close box", Make<PersonalizePin>(), CloseBox, wxID_CANCEL},
        {"step 1 Next, once enabled", Make<PersonalizePin>(), ENABLE_AND_CLICK(PersonalizePin, nextButton),
         kStillOpen},
        {"step 2 Back", Make<PersonalizePq>(), CLICK(PersonalizePq, backButton), kStillOpen},
        {"step 2 Next", Make<PersonalizePq>(), CLICK(PersonalizePq, nextButton), kStillOpen},
        // No Cancel button: Escape has nothing to click, the close box still cancels.
        {"step 2 Escape", Make<PersonalizePq>(), PressEscape, kStillOpen},
        {"step 2 close box", Make<PersonalizePq>(), CloseBox, wxID_CANCEL},
        {"step 3 Back", Make<PersonalizeDesc>(), CLICK(PersonalizeDesc, backButton), kStillOpen},
        {"step 3 close box", Make<PersonalizeDesc>(), CloseBox, wxID_CANCEL},
        {"registration Ask Me Later", Make<AskForRegistration>(), CLICK(AskForRegistration, askLaterButton),
         wxID_CANCEL},
        {"registration Escape", Make<AskForRegistration>(), PressEscape, wxID_CANCEL},
        {"registration close box", Make<AskForRegistration>(), CloseBox, wxID_CANCEL},
        {"registration Register Online", Make<AskForRegistration>(),
         CLICK(AskForRegistration, registerOnlineButton), kStillOpen},
        {"registration I have a Master", Make<AskForRegistration>(),
         CLICK(AskForRegistration, haveMasterButton), kStillOpen},
        {"registration No Master", Make<AskForRegistration>(), CLICK(AskForRegistration, noMasterButton),
         kStillOpen},
    });
}

TEST(PersonalizationLayouts, InitialStates) {
    // All five dialogs stay alive for the whole test, because the tables below hold bare pointers
    // to their controls.
    ChangePin changePin(nullptr, "test");
    PersonalizePin pin(nullptr, "test");
    PersonalizePq questions(nullptr, "test");
    PersonalizeDesc description(nullptr, "test");
    AskForRegistration question(nullptr, "test");

    // Pairs a control with a readable name, since a failed IsEnabled check alone would not say
    // which of the seven rows it was.
    struct StartsOff {
        const char* control;
        wxWindow* window;
    };
    for (const StartsOff& row : std::vector<StartsOff>{
             {"change PIN okButton", changePin.okButton},
             {"step 1 nextButton", pin.nextButton},
             {"step 2 answer1Edit", questions.answer1Edit},
             {"step 2 answer2Edit", questions.answer2Edit},
             {"step 2 answer3Edit", questions.answer3Edit},
             {"step 3 finishButton", description.finishButton},
             {"step 3 onlineStorageCheck", description.onlineStorageCheck},
         })
        EXPECT_FALSE(row.window->IsEnabled()) << row.control;
    // The check box is hidden as well as disabled, so code that offers online storage has to both
    // show it and enable it.
    EXPECT_FALSE(description.onlineStorageCheck->IsShown());

    struct Default {
        wxDialog* dialog;
        wxWindow* button;
    };
    // A button can be the default while it is disabled, as the first, second and fourth of these
    // are. Enter has a target as soon as code enables the button, with no need to set the default
    // again.
    for (const Default& row : std::vector<Default>{{&changePin, changePin.okButton},
                                                   {&pin, pin.nextButton},
                                                   {&questions, questions.nextButton},
                                                   {&description, description.finishButton},
                                                   {&question, question.registerOnlineButton}})
        EXPECT_EQ(row.dialog->GetDefaultItem(), row.button) << row.button->GetLabel();

    for (wxComboBox* combo : {questions.question1Combo, questions.question2Combo, questions.question3Combo}) {
        // An untouched combo holds this prompt, not an empty string, so code reading the value
        // must not take it for a chosen question.
        EXPECT_EQ(combo->GetValue(), "Please select a question (optional)");
        EXPECT_EQ(combo->GetCount(), 9u);
    }

    // The PIN limit is 64 both in step 1 and in all three fields of the PIN change, so a PIN set
    // in the first dialog can be typed in full as the current PIN of the second. E-mail and phone
    // allow 128.
    ExpectMaxLengths({
        {"change PIN currentPinEdit", changePin.currentPinEdit, 64},
        {"change PIN newPinEdit", changePin.newPinEdit, 64},
        {"change PIN verifyPinEdit", changePin.verifyPinEdit, 64},
        {"step 1 pinEdit", pin.pinEdit, 64},
        {"step 1 verifyPinEdit", pin.verifyPinEdit, 64},
        {"step 2 answer1Edit", questions.answer1Edit, 64},
        {"step 3 fullNameEdit", description.fullNameEdit, 64},
        {"step 3 emailEdit", description.emailEdit, 128},
        {"step 3 phoneEdit", description.phoneEdit, 128},
    });
}

// A user typing past the limit of a new PIN is told so through OnPinMaxLen.
TEST(PersonalizationLayouts, TypingPastThePinLimitReachesOnPinMaxLen) {
    RecPersonalizePin pin(nullptr, "test");
    // Fills the field exactly to its limit of 64. These characters are accepted and reach
    // OnPinText, so the list is cleared before the step that matters.
    Guikit::Type(pin.pinEdit, wxString('1', 64));
    pin.calls.clear();
    // This would be character 65. It is refused, so the text stays the same and no OnPinText
    // follows; OnPinMaxLen is the sole entry expected.
    Guikit::Type(pin.pinEdit, "2");
    EXPECT_EQ(pin.calls, std::vector<std::string>{"OnPinMaxLen"});
}

}  // namespace
