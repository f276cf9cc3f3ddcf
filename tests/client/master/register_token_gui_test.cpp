// The register dialog and the flash-disk dialog on simulated Masters,
// GrandMasters and targets: what is written into the target, what is
// refused before anything is written, and how the token-change poll ends
// the dialogs or keeps away from nested loops.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <ctime>

#include "client/flash/custom_mass_storage_dialog.h"
#include "client/master/register_token_dialog.h"
#include "client/master/token_setting_controls.h"
#include "tests/client/master_fixture.h"
#include "tests/guikit/pictures.h"
#include "tests/layouts/real_input.h"
#include "token/master/operation_request.h"

namespace MasterTests {
namespace {

using Varnock::wxCustomMassStorage;
using Varnock::wxRegisterToken;

// The two groups differ in identifier, name and flags. The ampersand in the first name would show
// up changed if a control took it for a mnemonic marker.
const Varnock::TokenGroup kRoom{Varnock::MakeTokenId(0x100, 0x47), "Room & Board", 1};
const Varnock::TokenGroup kArt{Varnock::MakeTokenId(0x101, 0x47), "Art", 5};

class RegisterTokenTest : public MasterDialogTest {};

// Goes through one complete registration in the dialog, then reads the outcome back from the
// simulated target, so a dialog that only reports success does not pass.
TEST_F(RegisterTokenTest, RegistersWithLevelGroupsAndFlashLayout) {
    Testkit::TokenSimulator& master = PlugMaster(0x81, 10, {kRoom, kArt});
    Testkit::TokenSimulator& target = Blank(kOrdinaryKind, 20, 114, 4096);
    // The target is connected before the dialog exists, so the checks at the start of the modal
    // run need no waiting.
    Plug(target);
    wxRegisterToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.isGrandMaster);
        EXPECT_NE(Label(dialog.targetText).find("Not yet personalized"), std::string::npos)
            << Label(dialog.targetText);
        EXPECT_EQ(Label(dialog.currentStatusText), "Not yet registered");
        EXPECT_TRUE(dialog.applyButton->IsEnabled());
        EXPECT_TRUE(dialog.massStorageButton->IsEnabled());
        // A failed ASSERT returns from this lambda only; the checks after RunModal still run.
        ASSERT_TRUE(dialog.securityLevelChoice->IsShown());
        EXPECT_EQ(dialog.securityLevelChoice->GetCount(), 4u);
        // The offline limits stay hidden until a level that uses them is picked, here 17.
        EXPECT_FALSE(dialog.maxOfflineUsesLabel->IsShown());
        // "Everyone" is left out; names are shown as they are, in the Master's order.
        ASSERT_EQ(dialog.groupsCheckList->GetCount(), 2u);
        EXPECT_EQ(dialog.groupsCheckList->GetString(0), "Art");
        EXPECT_EQ(dialog.groupsCheckList->GetString(1), "Room & Board");

        Varnock::SelectSecurityLevel(dialog.securityLevelChoice, 17);
        // Setting a selection from code sends no event in wxWidgets, so the event is fired by
        // hand. Without it the handler that shows the offline fields would not run.
        Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
        EXPECT_TRUE(dialog.maxOfflineUsesSpin->IsShown());
        EXPECT_TRUE(dialog.disableOfflinePicker->IsShown());
        // Only the number of uses is changed. The date picker keeps its default, which the
        // deadline check further down relies on.
        dialog.maxOfflineUsesSpin->SetValue(3);
        PictureIfAsked(&dialog, "register_token_offline");
        // Everything is ticked, then index 1, "Room & Board", is unticked. "Art" alone should
        // reach the target, which covers both the button and a single change after it.
        Guikit::Click(dialog.selectAllButton);
        dialog.groupsCheckList->Check(1, false);

        // The handler has to be in place before the click: the click opens a nested modal dialog
        // and comes back only when that one has closed.
        Guikit::OnNextModal([&](wxDialog& shown) {
            // A cast to a reference throws if some other dialog opens, so the steps below cannot
            // act on the wrong one.
            auto& storage = dynamic_cast<wxCustomMassStorage&>(shown);
            Choose(storage.startupDiskChoice, 2);
            storage.spaceAllocationSlider->SetValue(50);
            Guikit::Fire(storage.spaceAllocationSlider, wxEVT_SCROLL_CHANGED);
            Guikit::Click(storage.okButton);
        });
        Guikit::Click(dialog.massStorageButton);
        // OK carries the choices back into the register dialog's own fields. What they lead to in
        // flash is checked on the target at the end.
        EXPECT_EQ(dialog.startupDiskOption, 2);
        EXPECT_EQ(dialog.allocationPercent, 50);

        // Selection 1 locks the token to a description and PIN. The event again has to be fired by
        // hand, and it is what enables the PIN fields.
        dialog.personalizationRadio->SetSelection(1);
        Guikit::Fire(dialog.personalizationRadio, wxEVT_RADIOBOX);
        ASSERT_TRUE(dialog.newPinText->IsEnabled());
        Guikit::Type(dialog.descriptionText, "Pupil 7");
        Guikit::Type(dialog.newPinText, "2468");
        Guikit::Type(dialog.verifyPinText, "2468");
        // The answer is queued before the click, since the message box appears while the click is
        // still being handled.
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[0];
        EXPECT_EQ(box.caption, "Registration Complete");
        EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION);
        // Version 114 < 119: the formatting note, and no startup-disk note for a writable one.
        EXPECT_EQ(
            box.message,
            "The USB token was successfully registered to the Master.\n\nFlash on this USB token may need to "
            "be formatted before it can be used. If you are done registering USB tokens, disconnect your "
            "Master now.");
        // The status line is refreshed in the open dialog, with the registering Master's name in
        // brackets.
        EXPECT_EQ(Label(dialog.currentStatusText), "Currently registered (Teacher)");
        EXPECT_TRUE(dialog.RegisteredAny());
        Guikit::Click(dialog.closeButton);
    });
    // Closing gives wxID_CANCEL even after a successful registration, so a caller has to ask
    // RegisteredAny() whether anything was done.
    EXPECT_EQ(result, wxID_CANCEL);

    const Varnock::ManagementInfo info = Management(target);
    EXPECT_TRUE(Varnock::IsRegisteredTo(info, master.AppletId()));
    EXPECT_EQ(info.securityLevel, 17);
    EXPECT_EQ(info.maxOfflineUses, 3);
    EXPECT_EQ(info.managementServer, "mgmt.example:8443");
    // 30 days * 86400 seconds = 2592000, the picker's default distance from now. The comparison
    // allows one day either way.
    const int64_t inThirtyDays = std::time(nullptr) + 2592000;
    EXPECT_LE(std::llabs(info.offlineDeadline - inThirtyDays), 86400) << info.offlineDeadline;
    // FindGroup gives an index, or a negative number when the group is absent, so index 0 counts
    // as found.
    EXPECT_GE(Varnock::FindGroup(info.groups, kArt.id), 0);
    EXPECT_LT(Varnock::FindGroup(info.groups, kRoom.id), 0);
    std::vector<uint8_t> description;
    ASSERT_TRUE(target.DataObject(Varnock::kTagDescription, description));
    EXPECT_EQ(description, Bytes("Pupil 7"));
    // The PIN cannot be read back, so the test selects the target like any user of it and verifies
    // "2468"; 0 means success in both calls.
    Varnock::Token user;
    ASSERT_EQ(user.SelectById(target.AppletId()), 0);
    EXPECT_EQ(user.VerifyPin("2468"), 0);

    // A writable custom startup disk of 1536 MB after the 64 MB kept in front;
    // the encrypted disk takes the rest at the token's level.
    bool startup = false, encrypted = false;
    for (const Varnock::FlashPartition& p : FlashLayout(target)) {
        if (p.type == 2) {
            startup = true;
            EXPECT_EQ(p.sizeKib, 1536u * 1024);
            EXPECT_EQ(p.attribute, 0);
        }
        if (p.type == 4) {
            encrypted = true;
            // 4096 MB in all - 64 in front - 1536 for the startup disk = 2496 MB, turned into KiB
            // by the factor 1024.
            EXPECT_EQ(p.sizeKib, 2496u * 1024);
            EXPECT_EQ(p.attribute, 17);
        }
    }
    EXPECT_TRUE(startup && encrypted);
}

// With a GrandMaster the dialog accepts only a Master (kind 0x81) as the target. The ordinary
// token is already connected and must leave the dialog waiting, with its controls disabled.
TEST_F(RegisterTokenTest, GrandMasterWantsAMaster) {
    PlugMaster(0x82, 11);
    Testkit::TokenSimulator& pupil = Blank(kOrdinaryKind, 21);
    Plug(pupil);
    // Created but not yet connected; it is plugged in later, while the dialog is open.
    Testkit::TokenSimulator& teacher = Blank(0x81, 22);
    wxRegisterToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.isGrandMaster);
        EXPECT_EQ(Label(dialog.targetText), "Please connect a Master...");
        EXPECT_EQ(Label(dialog.currentStatusText), "None");
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        EXPECT_FALSE(dialog.massStorageButton->IsEnabled());
        EXPECT_FALSE(dialog.securityLevelChoice->IsEnabled());
        PictureIfAsked(&dialog, "register_token_waiting");

        Plug(teacher);
        // The dialog notices a new token through its poll, so the test has to wait for the button.
        // Checking right after Plug would depend on timing.
        EXPECT_TRUE(WaitFor([&] { return dialog.applyButton->IsEnabled(); }));
        EXPECT_NE(Label(dialog.targetText).find("Not yet personalized"), std::string::npos);
        EXPECT_EQ(Label(dialog.currentStatusText), "Not yet registered");
        // No flash disk: nothing to lay out.
        EXPECT_FALSE(dialog.massStorageButton->IsEnabled());
        PictureIfAsked(&dialog, "register_token_target");
        Guikit::Click(dialog.differentOperationButton);
    });
    // This button ends the dialog with a code of its own, so the caller can tell it from a plain
    // close.
    EXPECT_EQ(result, Varnock::kDifferentOperation);
}

// A version 113 token without flash. The level controls are hidden, yet a level is still written:
// the PIN level, 1. No partition may appear.
TEST_F(RegisterTokenTest, OldTokenWithoutFlashGetsThePinLevelAndNoLayout) {
    Testkit::TokenSimulator& master = PlugMaster(0x81, 12);
    Testkit::TokenSimulator& target = Blank(kOrdinaryKind, 23, 113);
    Plug(target);
    wxRegisterToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.securityLevelChoice->IsShown());
        EXPECT_FALSE(dialog.securityLevelLabel->IsShown());
        EXPECT_FALSE(dialog.securityLevelLine->IsShown());
        EXPECT_FALSE(dialog.maxOfflineUsesLabel->IsShown());
        EXPECT_FALSE(dialog.massStorageButton->IsEnabled());
        PictureIfAsked(&dialog, "register_token_pin_only");
        // Not locked: no PIN check, whatever the fields hold.
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        // at(0) throws when no box was shown, where [] would read past the end of the list.
        EXPECT_EQ(Guikit::ShownMessageBoxes().at(0).caption, "Registration Complete");
        Guikit::Click(dialog.closeButton);
    });
    const Varnock::ManagementInfo info = Management(target);
    EXPECT_TRUE(Varnock::IsRegisteredTo(info, master.AppletId()));
    EXPECT_EQ(info.securityLevel, 1);
    EXPECT_TRUE(FlashLayout(target).empty());
}

// Each row leads to one refusal, and the target's management data must be byte for byte the same
// afterwards. The first two rows are refused for what was entered, the last two for what the
// tokens hold.
TEST_F(RegisterTokenTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        bool grandMaster;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the dialog and target as arguments. Null means that no preparation is needed.
        void (*prepare)(wxRegisterToken&, Testkit::TokenSimulator& target);
        const char* caption;
        const char* text;  // null: not compared
        long icon;
    } cases[] = {
        {"lock without a description", false,
         [](wxRegisterToken& d, Testkit::TokenSimulator&) {
             d.personalizationRadio->SetSelection(1);
             Guikit::Fire(d.personalizationRadio, wxEVT_RADIOBOX);
         },
         "Invalid Description", "A description must be specified to continue.", wxICON_EXCLAMATION},
        {"lock with a PIN of 9 UTF-8 bytes", false,
         [](wxRegisterToken& d, Testkit::TokenSimulator&) {
             d.personalizationRadio->SetSelection(1);
             Guikit::Fire(d.personalizationRadio, wxEVT_RADIOBOX);
             Guikit::Type(d.descriptionText, "Pupil");
             // Seven digits and one two-byte letter make 8 characters but 9 bytes, so the limit is
             // counted in UTF-8 bytes. Both fields hold the same text, which rules out a mismatch
             // as the reason.
             Guikit::Type(d.newPinText, wxString::FromUTF8("1234567\xC3\xA4"));
             Guikit::Type(d.verifyPinText, wxString::FromUTF8("1234567\xC3\xA4"));
         },
         "Invalid PIN", "The PIN cannot be longer than eight characters.", wxICON_EXCLAMATION},
        {"already personalized", false,
         [](wxRegisterToken&, Testkit::TokenSimulator& t) {
             // The description is put on the target after the dialog was built, so the refusal
             // cannot come from what was read at construction.
             t.SetDataObject(Varnock::kTagDescription, Bytes("Someone"));
         },
         "Already Personalized", nullptr, wxICON_EXCLAMATION},
        {"groups copied to the GrandMaster before", true, nullptr, "Registration Failed",
         "Groups on this Master Token have previously been copied to the GrandMaster. Continuing to register "
         "would create two groups with the same ID but different keys. Registration cannot continue with "
         "this "
         "hardware.",
         wxICON_EXCLAMATION},
    };
    // Raised twice per row, for the target and then for the Master, so no two tokens in the loop
    // share a serial. The rows use 101/102, 103/104, 105/106 and 107/108.
    uint32_t serial = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Varnock::TokenId targetId =
            Varnock::MakeTokenId(++serial, c.grandMaster ? 0x81 : kOrdinaryKind);
        // The GrandMaster holds the group that follows the target Master's own identifier by 5.
        const Varnock::TokenGroup copied{Varnock::MakeTokenId(Varnock::TokenIdToKey(targetId) + 5), "Copied",
                                         1};
        PlugMaster(
            c.grandMaster ? 0x82 : 0x81, ++serial,
            c.grandMaster ? std::vector<Varnock::TokenGroup>{copied} : std::vector<Varnock::TokenGroup>{});
        // The first byte of an identifier is the kind and the low 32 bits of its key are the
        // serial, so this token gets exactly the identifier the copied group was derived from.
        Testkit::TokenSimulator& target =
            Blank(targetId.bytes[0], Varnock::TokenIdToKey(targetId) & 0xFFFFFFFF);
        Plug(target);
        std::vector<uint8_t> before, after;
        // Read before the dialog is built, so the comparison also covers anything written while it
        // opens.
        target.DataObject(Varnock::kTagManagementInfo, before);
        // The list of shown boxes keeps growing through the loop, so each row counts from here and
        // looks at the last entry.
        const size_t shown = Guikit::ShownMessageBoxes().size();
        wxRegisterToken dialog(nullptr, MasterToken());
        Guikit::RunModal(dialog, [&] {
            if (c.prepare) c.prepare(dialog, target);
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            // A refusal leaves the dialog open, so it still has to be closed to end the modal run.
            Guikit::Click(dialog.closeButton);
        });
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + 1);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, c.caption);
        if (c.text) {
            EXPECT_EQ(box.message, c.text);
        }
        EXPECT_EQ(box.style, wxOK | c.icon);
        // The box must belong to the register dialog, not to some other window or to none.
        EXPECT_EQ(box.parent, &dialog);
        target.DataObject(Varnock::kTagManagementInfo, after);
        EXPECT_EQ(after, before);
        // Both tokens are removed so that the next row's dialog finds only its own pair.
        Unplug(target);
        UnplugMaster();
    }
}

}  // namespace
}  // namespace MasterTests
