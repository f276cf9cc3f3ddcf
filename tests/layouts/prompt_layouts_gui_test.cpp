/*
 * Tests the PIN prompt and the soft token PIN change side by side. Recording subclasses show where
 * events go, and modal runs of the plain classes show which buttons end each dialog and with what
 * code. The rest fixes the button ids, the initial states and the length limits, which differ
 * between the two dialogs.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/change_soft_token.h"
#include "dialogs/layouts/portal_pin_prompt.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecPortalPinPrompt : PortalPinPrompt, Recorder {
    using PortalPinPrompt::PortalPinPrompt;
    RECORD(OnInputText, wxCommandEvent)
    RECORD(OnPersonalizeNow, wxCommandEvent)
    RECORD(OnSoftTokenSignIn, wxCommandEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnCancel, wxCommandEvent)
};

// OnOK is the one handler recorded here; Cancel, Escape and the close box end the dialog with
// wxID_CANCEL.
struct RecChangeSoftToken : ChangeSoftToken, Recorder {
    using ChangeSoftToken::ChangeSoftToken;
    RECORD(OnOK, wxCommandEvent)
};

TEST(PromptLayouts, EachEventReachesItsHandler) {
    RecPortalPinPrompt prompt(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecPortalPinPrompt>(
        prompt, {
                    ON(pinEdit, wxEVT_TEXT, OnInputText),
                    ON(answerEdit, wxEVT_TEXT, OnInputText),
                    ON(personalizeNowButton, wxEVT_BUTTON, OnPersonalizeNow),
                    ON(softTokenSignInButton, wxEVT_BUTTON, OnSoftTokenSignIn),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(cancelButton, wxEVT_BUTTON, OnCancel),
                });
    RecChangeSoftToken softToken(nullptr, "test");
    // A single row is enough, because none of the text fields has a handler to check in this
    // dialog.
    ExpectEachEventReachesItsHandler<RecChangeSoftToken>(softToken, {
                                                                        ON(okButton, wxEVT_BUTTON, OnOK),
                                                                    });
}

TEST(PromptLayouts, BaseHandlersEndTheDialogs) {
    // The prompt's OK must be enabled first, while the soft token's OK works at once. Personalize
    // Now and Soft-Token Sign-In have ids of their own, but the base handlers leave the dialog
    // open, so overriding code must end it with those codes.
    ExpectEndings({
        {"prompt OK, once enabled", Make<PortalPinPrompt>(), ENABLE_AND_CLICK(PortalPinPrompt, okButton),
         wxID_OK},
        {"prompt Cancel", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, cancelButton), wxID_CANCEL},
        {"prompt Escape", Make<PortalPinPrompt>(), PressEscape, wxID_CANCEL},
        {"prompt close box", Make<PortalPinPrompt>(), CloseBox, wxID_CANCEL},
        {"prompt Personalize Now", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, personalizeNowButton),
         kStillOpen},
        {"prompt Soft-Token Sign-In", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, softTokenSignInButton),
         kStillOpen},
        {"soft token OK", Make<ChangeSoftToken>(), CLICK(ChangeSoftToken, okButton), wxID_OK},
        {"soft token Cancel", Make<ChangeSoftToken>(), CLICK(ChangeSoftToken, cancelButton), wxID_CANCEL},
        {"soft token Escape", Make<ChangeSoftToken>(), PressEscape, wxID_CANCEL},
        {"soft token close box", Make<ChangeSoftToken>(), CloseBox, wxID_CANCEL},
    });
}

TEST(PromptLayouts, PromptButtonsCarryTheCodesTheyEndWith) {
    PortalPinPrompt prompt(nullptr, "test");
    // The ids are written out as numbers, not taken from the class constants, so a changed
    // constant can't carry the expectation along with it.
    const struct {
        const char* button;
        wxWindow* control;
        int id;
    } rows[] = {
        {"personalizeNowButton", prompt.personalizeNowButton, 1000},
        {"softTokenSignInButton", prompt.softTokenSignInButton, 1001},
        {"okButton", prompt.okButton, wxID_OK},
        {"cancelButton", prompt.cancelButton, wxID_CANCEL},
    };
    for (const auto& row : rows) EXPECT_EQ(row.control->GetId(), row.id) << row.button;
    // The constants are checked apart from the buttons. Together the two checks keep what a caller
    // compares with equal to what the button carries.
    EXPECT_EQ(PortalPinPrompt::kPersonalizeNowId, 1000);
    EXPECT_EQ(PortalPinPrompt::kSoftTokenSignInId, 1001);
}

TEST(PromptLayouts, InitialStates) {
    PortalPinPrompt prompt(nullptr, "test");
    EXPECT_FALSE(prompt.okButton->IsEnabled());
    EXPECT_EQ(prompt.GetDefaultItem(), prompt.okButton);
    // The layout puts no questions in the list; code that uses the prompt has to fill it.
    EXPECT_TRUE(prompt.questionChoice->IsEmpty());
    // Visits the direct children only. All of them start visible, so code that wants a prompt for
    // just a PIN or just an answer has to hide the rest.
    for (wxWindow* control : prompt.GetChildren()) EXPECT_TRUE(control->IsShown()) << control->GetName();
    ChangeSoftToken softToken(nullptr, "test");
    EXPECT_EQ(softToken.GetDefaultItem(), softToken.okButton);
    // The soft token PIN fields accept 256 characters against 64 in the prompt, so the two limits
    // must not be merged into one constant.
    ExpectMaxLengths({
        {"prompt pinEdit", prompt.pinEdit, 64},
        {"prompt answerEdit", prompt.answerEdit, 64},
        {"soft token userNameEdit", softToken.userNameEdit, 128},
        {"soft token oldPinEdit", softToken.oldPinEdit, 256},
        {"soft token newPinEdit", softToken.newPinEdit, 256},
        {"soft token verifyPinEdit", softToken.verifyPinEdit, 256},
    });
}

}  // namespace
