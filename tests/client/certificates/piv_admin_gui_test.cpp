// The PIV card-management settings dialog on simulated Masters and
// registered tokens: which token takes the settings, what reaches it, and
// what is refused before anything is written.
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "client/certificates/piv_admin_dialog.h"
#include "dialogs/message_box/message_box.h"
#include "tests/client/master_fixture.h"

namespace MasterTests {
namespace {

using Varnock::wxPivAdmin;

// 48 hexadecimal characters, with a to f in both cases, so that a key typed in any case has to
// give the same bytes.
const std::string kCustomKey = "00112233445566778899aAbBcCdDeEfF0011223344556677";

// The 24 bytes that kCustomKey spells, two characters to a byte; change the two together.
std::vector<uint8_t> CustomKeyBytes() {
    return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
            0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
}

// SetValue on a wxRadioButton sends no event, so the event is fired by hand. Without it the dialog
// would not learn of the choice and, for example, the key field would stay disabled.
void Pick(wxRadioButton* radio) {
    radio->SetValue(true);
    Guikit::Fire(radio, wxEVT_RADIOBUTTON);
}

// Presses Apply and returns the one box it showed.
MessageBoxRequest ApplyOnce(wxPivAdmin& dialog) {
    Guikit::ScriptMessageBoxes({wxOK});
    // The list of shown boxes keeps growing, so the new box is recognised by the count. If no box
    // appeared, the empty request returned below fails the caller's caption check, where back()
    // would give an older box.
    const size_t before = Guikit::ShownMessageBoxes().size();
    Guikit::Click(dialog.applyButton);
    EXPECT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
    if (Guikit::ShownMessageBoxes().size() <= before) return {};
    return Guikit::ShownMessageBoxes().back();
}

class PivAdminTest : public MasterDialogTest {};

TEST_F(PivAdminTest, SettingsReachTheShownTokenWithTwoIn) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& first = Registered(kOrdinaryKind, 20, "Pupil 20");
    Testkit::TokenSimulator& second = Registered(kOrdinaryKind, 21, "Pupil 21");
    // Copied before the dialog runs, to compare with at the end. The size check makes sure that
    // this comparison is not between two empty keys.
    const std::vector<uint8_t> defaultKey = second.Features().managementKey;
    ASSERT_EQ(defaultKey.size(), 24u);
    // The tokens are listed largest identifier first: the shown one is not the first.
    wxPivAdmin dialog(nullptr, MasterToken(), first.AppletId());
    Guikit::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.keyText->IsEnabled());
        Pick(dialog.customKeyRadio);
        EXPECT_TRUE(dialog.keyText->IsEnabled());
        // The typed text is mixed case; the token must end up with the bytes of CustomKeyBytes.
        Guikit::Type(dialog.keyText, kCustomKey);
        Pick(dialog.specifyPukRadio);
        Guikit::Type(dialog.pukText, "1234567");  // 7 characters: 4 bytes
        PictureIfAsked(&dialog, "piv_admin_custom");
        EXPECT_EQ(ApplyOnce(dialog).caption, "Changes Applied");
        // Apply leaves the dialog open; a second one writes again.
        EXPECT_EQ(ApplyOnce(dialog).caption, "Changes Applied");
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_EQ(first.Features().managementKey, CustomKeyBytes());
    // "1234567" has an odd length, so a 0 is appended: 12 34 56 70.
    EXPECT_EQ(first.Features().puk, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x70}));
    EXPECT_EQ(second.Features().managementKey, defaultKey);
}

TEST_F(PivAdminTest, AMasterNeverTargetsAnotherMaster) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& pupil = Registered(kOrdinaryKind, 20, "Pupil");
    Testkit::TokenSimulator& other = Blank(0x81, 40);
    Plug(other);
    const std::vector<uint8_t> otherKey = other.Features().managementKey;
    // The dialog is pointed at the second Master on purpose. The settings must still land on the
    // pupil's token, the other one plugged in.
    wxPivAdmin dialog(nullptr, MasterToken(), other.AppletId());
    Guikit::RunModal(dialog, [&] {
        Pick(dialog.disablePivRadio);
        Pick(dialog.disablePukRadio);
        EXPECT_EQ(ApplyOnce(dialog).caption, "Changes Applied");
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_TRUE(pupil.Features().managementKey.empty());  // provisioning disabled
    EXPECT_TRUE(pupil.Features().pukDisabled);
    // The other Master's key is compared with its copy from before the dialog, since success is
    // reported in either case.
    EXPECT_EQ(other.Features().managementKey, otherKey);
}

TEST_F(PivAdminTest, GrandMasterMayTargetAMaster) {
    PlugMaster(0x82, 10);
    // Unlike the test above, the target is registered and the Master plugged in is of kind 0x82,
    // so a token of kind 0x81 is accepted as the target.
    Testkit::TokenSimulator& master = Registered(0x81, 40, "Teacher 2");
    wxPivAdmin dialog(nullptr, MasterToken(), master.AppletId());
    Guikit::RunModal(dialog, [&] {
        Pick(dialog.customKeyRadio);
        Guikit::Type(dialog.keyText, kCustomKey);
        EXPECT_EQ(ApplyOnce(dialog).caption, "Changes Applied");
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_EQ(master.Features().managementKey, CustomKeyBytes());
}

// Each step corrects the input just refused, so the next Apply gets one check further: key length,
// key value, unblock key length, then the token's missing description.
TEST_F(PivAdminTest, RefusalsWriteNothing) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& unnamed = Registered(kOrdinaryKind, 20);
    const std::vector<uint8_t> key = unnamed.Features().managementKey;
    wxPivAdmin dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        Pick(dialog.customKeyRadio);
        MessageBoxRequest box = ApplyOnce(dialog);
        EXPECT_EQ(box.caption, "Invalid Key Length");  // empty: length, not value
        EXPECT_EQ(box.style & wxICON_EXCLAMATION, wxICON_EXCLAMATION);
        // 46 good characters and "zz" make 48, so the length passes and the value is what gets
        // refused.
        Guikit::Type(dialog.keyText, kCustomKey.substr(0, 46) + "zz");
        EXPECT_EQ(ApplyOnce(dialog).caption, "Invalid Key Value");
        long from = 0, to = 0;
        dialog.keyText->GetSelection(&from, &to);
        EXPECT_EQ(to - from, 48);  // the key selected for retyping
        dialog.keyText->ChangeValue(kCustomKey);
        Pick(dialog.specifyPukRadio);
        Guikit::Type(dialog.pukText, "123456");
        EXPECT_EQ(ApplyOnce(dialog).caption, "Invalid PUK Length");
        // 16 characters are an accepted length, so nothing typed is wrong any more and the refusal
        // comes from the token.
        dialog.pukText->ChangeValue("0011223344556677");
        // A token without a description takes no unblock key.
        EXPECT_EQ(ApplyOnce(dialog).caption, "USB token Not Personalized");
        Guikit::Click(dialog.closeButton);
    });
    // At the last Apply the management key itself was valid. That it is unchanged shows the
    // unblock key's refusal comes before the first write, not between the two.
    EXPECT_EQ(unnamed.Features().managementKey, key);
}

// One dialog stays open while the tokens go away, so each Apply has to look at what is plugged in
// at that moment.
TEST_F(PivAdminTest, TokenOfAnotherMasterIsRefused) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& stranger = Blank(kOrdinaryKind, 20);
    Plug(stranger);
    wxPivAdmin dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(ApplyOnce(dialog).caption, "Missing Registered Master");
        Unplug(stranger);
        EXPECT_EQ(ApplyOnce(dialog).caption, "USB token Not Found");
        UnplugMaster();
        // Both tokens are gone by now, and the Master's absence is the one reported.
        EXPECT_EQ(ApplyOnce(dialog).caption, "Master Not Found");
        Guikit::Click(dialog.closeButton);
    });
}

}  // namespace
}  // namespace MasterTests
