/*
 * Tests the PortalPinPrompt dialog: a recording subclass shows which handler each control reaches,
 * and the plain class is run modally to see which buttons end it. OK starts disabled, so the
 * endings table has to enable it before clicking. The last test overfills both inputs to prove
 * their limit.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/portal_pin_prompt.h"
#include "tests/layouts/layout_checks.h"

namespace {

// Unlike a dialog whose Cancel button acts by itself, this one also has a virtual OnCancel, so
// overriding code takes over that button as well.
struct RecPortalPinPrompt : PortalPinPrompt, Recorder {
    using PortalPinPrompt::PortalPinPrompt;
    RECORD(OnInputText, wxCommandEvent)
    RECORD(OnPersonalizeNow, wxCommandEvent)
    RECORD(OnSoftTokenSignIn, wxCommandEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnCancel, wxCommandEvent)
};

TEST(PinPromptLayout, EachEventReachesItsHandler) {
    RecPortalPinPrompt dialog(nullptr, "test");
    // PIN and answer share OnInputText, so one handler can judge the state of both inputs
    // together.
    ExpectEachEventReachesItsHandler<RecPortalPinPrompt>(
        dialog, {
                    ON(pinEdit, wxEVT_TEXT, OnInputText),
                    ON(answerEdit, wxEVT_TEXT, OnInputText),
                    ON(personalizeNowButton, wxEVT_BUTTON, OnPersonalizeNow),
                    ON(softTokenSignInButton, wxEVT_BUTTON, OnSoftTokenSignIn),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(cancelButton, wxEVT_BUTTON, OnCancel),
                });
}

TEST(PinPromptLayout, BaseHandlersEndTheDialog) {
    ExpectEndings({
        {"OK, once enabled", Make<PortalPinPrompt>(),
         [](wxDialog& d) {
             auto& p = static_cast<PortalPinPrompt&>(d);
             // A disabled button ignores the click, and the dialog would then not end with
             // wxID_OK.
             p.okButton->Enable();
             Guikit::Click(p.okButton);
         },
         wxID_OK},
        {"Cancel", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, cancelButton), wxID_CANCEL},
        {"Escape", Make<PortalPinPrompt>(), PressEscape, wxID_CANCEL},
        {"close box", Make<PortalPinPrompt>(), CloseBox, wxID_CANCEL},
        {"Personalize Now", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, personalizeNowButton),
         kStillOpen},
        {"Soft-Token Sign-In", Make<PortalPinPrompt>(), CLICK(PortalPinPrompt, softTokenSignInButton),
         kStillOpen},
    });
}

TEST(PinPromptLayout, StartsWithOkDisabledAndInputsLimited) {
    PortalPinPrompt dialog(nullptr, "test");
    EXPECT_FALSE(dialog.okButton->IsEnabled());
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
    for (wxTextCtrl* edit : {dialog.pinEdit, dialog.answerEdit}) {
        // Types 70 characters into each field: the first 64 stay and the last 6 are dropped, which
        // shows the limit at work instead of just reading a setting.
        Guikit::Type(edit, wxString('7', 70));
        EXPECT_EQ(edit->GetValue().length(), 64u);
    }
}

}  // namespace
