// The lock-personalization dialog over a policy: what OK refuses (the policy
// untouched, the focus on the field at fault), what it writes, and Cancel.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <string>

#include "client/master/lock_personalize_dialog.h"
#include "tests/client/master_fixture.h"
#include "tests/guikit/guikit.h"
#include "token/text.h"

namespace Varnock {
namespace {

// Builds a policy that already carries a lock, so a test can tell untouched values from ones the
// dialog has written or emptied.
ManagementPolicy Locked(const std::string& description, const std::string& pin) {
    ManagementPolicy policy;
    policy.request.lockGiven = 1;
    policy.request.description = description;
    policy.request.pin = pin;
    return policy;
}

void Fill(wxLockPersonalize& dialog, const wxString& description, const wxString& pin,
          const wxString& verify) {
    // The dialog fills its fields from the policy, so they are emptied before typing. Otherwise
    // the new text could join the old, and "9999" followed by "1234" would be tested instead of
    // "1234".
    dialog.descriptionText->ChangeValue(wxEmptyString);
    dialog.newPinText->ChangeValue(wxEmptyString);
    dialog.verifyPinText->ChangeValue(wxEmptyString);
    Guikit::Type(dialog.descriptionText, description);
    Guikit::Type(dialog.newPinText, pin);
    Guikit::Type(dialog.verifyPinText, verify);
}

TEST(LockPersonalize, RefusalsLeaveThePolicyAndFocusTheField) {
    struct Case {
        const wchar_t* description;
        const wchar_t* pin;
        const wchar_t* verify;
        const char* caption;
        const char* text;
        // False means the new PIN field. That field gets the focus even when the two PINs differ,
        // not the verification field.
        bool focusDescription;
    } cases[] = {
        {L"", L"1234", L"1234", "Invalid Description", "A description must be specified to continue.", true},
        {L"Ann", L"", L"", "Invalid PIN", "A PIN must be specified to continue.", false},
        // An empty PIN with a verification is too short, not missing.
        {L"Ann", L"", L"1234", "Invalid PIN", "The PIN must be at least four characters long.", false},
        {L"Ann", L"123", L"123", "Invalid PIN", "The PIN must be at least four characters long.", false},
        // Eight characters, but more bytes in UTF-8 than the token keeps.
        {L"Ann", L"\u00e4\u00e4\u00e4\u00e4\u00e4", L"\u00e4\u00e4\u00e4\u00e4\u00e4", "Invalid PIN",
         "The PIN cannot be longer than eight characters.", false},
        {L"Ann", L"1234", L"12345", "Invalid PIN", "The PINs do not match.", false},
    };
    // The length limits count differently: the lower one turns away "123", and the upper one goes
    // by UTF-8 bytes. The row of five letters at two bytes each comes to ten bytes and is refused
    // as longer than eight.
    for (const Case& c : cases) {
        // Every case starts from a new policy, so a value written by mistake in one case cannot
        // hide in the next.
        ManagementPolicy policy = Locked("Old", "9999");
        wxLockPersonalize dialog(nullptr, &policy);
        const int result = Guikit::RunModal(dialog, [&] {
            Fill(dialog, c.description, c.pin, c.verify);
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.okButton);
            ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(c.caption, box.caption) << c.text;
            EXPECT_EQ(c.text, box.message) << c.text;
            EXPECT_TRUE(box.style & wxICON_EXCLAMATION);
            // The cast gives the expression the type FindFocus returns, a pointer to wxWindow.
            EXPECT_EQ(c.focusDescription ? static_cast<wxWindow*>(dialog.descriptionText) : dialog.newPinText,
                      wxWindow::FindFocus())
                << c.text;
            EXPECT_TRUE(dialog.IsModal()) << "stays open";
            Guikit::Click(dialog.cancelButton);
        });
        EXPECT_EQ(wxID_CANCEL, result);
        EXPECT_EQ("Old", policy.request.description);
        EXPECT_EQ("9999", policy.request.pin);
    }
}

TEST(LockPersonalize, OkWritesTheLockAndTheDialogShowsItAgain) {
    // The PINs cover the edges: four characters, eight characters, and four characters that take
    // six bytes in UTF-8.
    for (const wchar_t* pin : {L"1234", L"abcdefgh", L"\u00e4b\u00e7d"}) {
        ManagementPolicy policy;
        {
            // The inner block destroys the dialog before the policy is checked, so the values must
            // have been copied into the policy and not merely be held by the controls.
            wxLockPersonalize dialog(nullptr, &policy);
            MasterTests::PictureIfAsked(&dialog, "lock_personalize");
            EXPECT_EQ(ApplyTokenTermsW(L"Lock USB token Personalization"), dialog.GetTitle().ToStdWstring());
            EXPECT_EQ(wxID_OK, Guikit::RunModal(dialog, [&] {
                          // The ampersand marks a shortcut key in wxWidgets labels. In the
                          // description it has to come through as typed.
                          Fill(dialog, L"Ann & Bo", pin, pin);
                          Guikit::Click(dialog.okButton);
                      }));
        }
        EXPECT_EQ(1, policy.request.lockGiven);
        EXPECT_EQ("Ann & Bo", policy.request.description);
        EXPECT_EQ(WideToUtf8(pin), policy.request.pin);

        // Opened again, both PIN fields hold the stored PIN: OK passes as it is.
        policy.request.description = "Ann";
        wxLockPersonalize again(nullptr, &policy);
        EXPECT_EQ(wxID_OK, Guikit::RunModal(again, [&] {
                      EXPECT_EQ(pin, again.newPinText->GetValue().ToStdWstring());
                      EXPECT_EQ(pin, again.verifyPinText->GetValue().ToStdWstring());
                      EXPECT_EQ(L"Ann", again.descriptionText->GetValue().ToStdWstring());
                      Guikit::Click(again.okButton);
                  }));
        EXPECT_EQ(WideToUtf8(pin), policy.request.pin);
    }
}

TEST(LockPersonalize, CancelAndTheCloseBoxChangeNothing) {
    ManagementPolicy policy = Locked("Ann", "1234");
    wxLockPersonalize dialog(nullptr, &policy);
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(dialog, [&] {
                  Fill(dialog, L"Bo", L"5678", L"5678");
                  Guikit::Click(dialog.cancelButton);
              }));
    // The second dialog works on the same policy. Checking once after both is enough, as a change
    // made by either would show.
    wxLockPersonalize closed(nullptr, &policy);
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(closed, [&] {
                  Fill(closed, L"Bo", L"5678", L"5678");
                  Guikit::CloseBox(closed);
              }));
    EXPECT_EQ(1, policy.request.lockGiven);
    EXPECT_EQ("Ann", policy.request.description);
    EXPECT_EQ("1234", policy.request.pin);

    // Without a lock, the fields start empty but for the description.
    ManagementPolicy unlocked;
    // lockGiven is left unset here. The stored PIN "1111" must then not appear in the field, while
    // the description is still offered. The dialog is not run, so the constructor alone has to
    // fill the fields.
    unlocked.request.description = "Kept";
    unlocked.request.pin = "1111";
    wxLockPersonalize fresh(nullptr, &unlocked);
    EXPECT_TRUE(fresh.newPinText->IsEmpty());
    EXPECT_EQ("Kept", fresh.descriptionText->GetValue());
}

}  // namespace
}  // namespace Varnock
