/*
 * Tests the PolicyProperties dialog: the handler each control reaches, what ends a modal run, the
 * starting values and the order of the controls. OK and Cancel carry ids of their own, so
 * wxWidgets doesn't close the dialog for them and the decision lies with their handlers. The
 * subclass with recorded handlers serves the event table; the other tests use the plain class.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/policy_properties.h"
#include "tests/layouts/field_checks.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecPolicyProperties : PolicyProperties, Recorder {
    using PolicyProperties::PolicyProperties;
    // OnFieldText also receives text typed into the spin control, beside that of the name,
    // duplicate ID and pass phrase fields.
    RECORD(OnFieldText, wxCommandEvent)
    RECORD(OnPurposeSelected, wxCommandEvent)
    RECORD(OnPersonalizationSelected, wxCommandEvent)
    RECORD(OnSettings, wxCommandEvent)
    RECORD(OnMaxUsesSpin, wxSpinEvent)
    RECORD(OnUsableUntilChanged, wxDateEvent)
    RECORD(OnGroupToggled, wxCommandEvent)
    RECORD(OnGroupListClick, wxMouseEvent)
    RECORD(OnSendPolicyEmail, wxCommandEvent)
    RECORD(OnCopyPolicyLink, wxCommandEvent)
    RECORD(OnOK, wxCommandEvent)
    RECORD(OnCancel, wxCommandEvent)
};

TEST(PolicyPropertiesLayout, EachEventReachesItsHandler) {
    RecPolicyProperties dialog(nullptr, "test");
    // maxUsesSpin has two rows: a new value goes to OnMaxUsesSpin, while edited text goes to the
    // shared OnFieldText. An override that reacts to both may therefore run twice for one change.
    ExpectEachEventReachesItsHandler<RecPolicyProperties>(
        dialog, {
                    ON(policyNameText, wxEVT_TEXT, OnFieldText),
                    ON(purposeChoice, wxEVT_CHOICE, OnPurposeSelected),
                    ON(personalizationChoice, wxEVT_CHOICE, OnPersonalizationSelected),
                    ON(settingsButton, wxEVT_BUTTON, OnSettings),
                    ON(duplicateIdText, wxEVT_TEXT, OnFieldText),
                    ON(passPhraseText, wxEVT_TEXT, OnFieldText),
                    ON(maxUsesSpin, wxEVT_SPINCTRL, OnMaxUsesSpin),
                    ON(maxUsesSpin, wxEVT_TEXT, OnFieldText),
                    ON(usableUntilPicker, wxEVT_DATE_CHANGED, OnUsableUntilChanged),
                    ON(groupsCheckList, wxEVT_CHECKLISTBOX, OnGroupToggled),
                    ON(groupsCheckList, wxEVT_LEFT_DOWN, OnGroupListClick),
                    ON(sendEmailButton, wxEVT_BUTTON, OnSendPolicyEmail),
                    ON(copyLinkButton, wxEVT_BUTTON, OnCopyPolicyLink),
                    ON(okButton, wxEVT_BUTTON, OnOK),
                    ON(cancelButton, wxEVT_BUTTON, OnCancel),
                });
}

// Neither OK nor Cancel is a stock button: only the frame ends the dialog by itself.
TEST(PolicyPropertiesLayout, OnlyTheCloseBoxEndsTheDialog) {
    auto make = Make<PolicyProperties>();
    // OK and Cancel both expect kStillOpen, as the base handlers don't end the dialog. An
    // overriding class has to call EndModal itself.
    ExpectEndings({
        {"close box", make, CloseBox, wxID_CANCEL},
        {"OK", make, CLICK(PolicyProperties, okButton), kStillOpen},
        {"Cancel", make, CLICK(PolicyProperties, cancelButton), kStillOpen},
        {"Settings", make, CLICK(PolicyProperties, settingsButton), kStillOpen},
        {"Send Policy E-mail", make, CLICK(PolicyProperties, sendEmailButton), kStillOpen},
        {"Copy Policy Link", make, CLICK(PolicyProperties, copyLinkButton), kStillOpen},
    });
}

TEST(PolicyPropertiesLayout, StartsWithANullDuplicateAndOneUse) {
    PolicyProperties dialog(nullptr, "test");
    // Five pairs of digits and four hyphens make 14 characters, exactly the limit checked below,
    // so a full ID in this form just fits.
    EXPECT_EQ(dialog.duplicateIdText->GetValue(), "00-00-00-00-00");
    EXPECT_EQ(dialog.maxUsesSpin->GetValue(), 1);
    EXPECT_EQ(dialog.maxUsesSpin->GetMin(), 1);
    // The upper bound stays below 2147483647, the largest 32-bit signed int, so it fits the int
    // that the spin control works with.
    EXPECT_EQ(dialog.maxUsesSpin->GetMax(), 2000000000);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
    // wxWidgets ends a dialog by itself for buttons with the stock ids wxID_OK and wxID_CANCEL.
    // Giving either button its stock id would bring that behaviour back wherever a handler skips
    // the event.
    EXPECT_NE(dialog.okButton->GetId(), wxID_OK);
    EXPECT_NE(dialog.cancelButton->GetId(), wxID_CANCEL);
    ExpectLengthLimits({{"policy name", dialog.policyNameText, 200},
                        {"duplicate ID", dialog.duplicateIdText, 14},
                        {"pass phrase", dialog.passPhraseText, 200}});
}

TEST(PolicyPropertiesLayout, TabGoesFromThePolicyNameToThePurpose) {
    PolicyProperties dialog(nullptr, "test");
    // Tab moves between siblings in the order of this list, which is normally the order of
    // creation. Moving a constructor call in the layout can therefore change the keyboard order.
    const wxWindowList& children = dialog.GetChildren();
    auto position = [&](wxWindow* w) { return children.IndexOf(w); };
    // Compares relative positions, so labels or other controls may be added between these without
    // breaking the test.
    EXPECT_LT(position(dialog.policyNameText), position(dialog.purposeChoice));
    EXPECT_LT(position(dialog.usableUntilPicker), position(dialog.groupsCheckList));
    EXPECT_LT(position(dialog.groupsCheckList), position(dialog.okButton));
}

}  // namespace
