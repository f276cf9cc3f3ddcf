// The modify dialog on a simulated Master and targets: what a registered
// token gets written, the groups-only path of a token registered elsewhere
// (after its own PIN and answer), which group unchecks are refused, the
// token's failures, Unlock Flash, and the Master pulled out behind the
// target's PIN prompt.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "client/flash/choose_flash_unlock_dialog.h"
#include "client/master/modify_rules.h"
#include "client/master/modify_token_dialog.h"
#include "client/master/token_setting_controls.h"
#include "client/prompt/usb_portal_prompt.h"
#include "tests/client/master_fixture.h"
#include "testkit/sim_token_setup.h"
#include "token/master/management_info.h"

namespace MasterTests {
namespace {

using Varnock::wxChooseFlashUnlock;
using Varnock::wxModifyToken;

// The tests hand these to PlugMaster as Room, Art, but the dialog lists Art first. Item 0 is
// therefore Art and item 1 is Room & Board wherever both are known to the Master. The ampersand
// must come back from the list unchanged.
const Varnock::TokenGroup kRoom{Varnock::MakeTokenId(0x100, 0x47), "Room & Board", 1};
const Varnock::TokenGroup kArt{Varnock::MakeTokenId(0x101, 0x47), "Art", 1};

// Helpers that prepare tokens and look at them around the dialog. HasGroup and RegisteredElsewhere
// open Token handles of their own, so they read and write without using the handle the dialog
// works with.
class ModifyTokenTest : public MasterDialogTest {
protected:
    // A token registered to another Master, personalized with a PIN and
    // one answered question.
    Testkit::TokenSimulator& RegisteredElsewhere(uint32_t serial) {
        // The second Master has to be plugged in, selected and unlocked with its PIN before
        // Registered can use it in place of the fixture's own Master.
        Testkit::TokenSimulator& other = MakeMaster(0x81, 90);
        Plug(other);
        Varnock::Token otherMaster;
        EXPECT_EQ(otherMaster.SelectById(other.AppletId()), 0);
        EXPECT_EQ(otherMaster.VerifyPin(kMasterPin), 0);
        Testkit::TokenSimulator& sim = Registered(Blank(kOrdinaryKind, serial), "Carl", {}, &otherMaster);
        Testkit::PersonalizeSimToken(sim, "Carl", kTokenPin, {"Pet?"}, {"Rex"});
        // The other Master must be gone before the dialog looks for a target: a Master that takes
        // any kind could pick it instead of the token under test. The returned token stays plugged
        // in.
        Unplug(other);
        return sim;
    }
    // Adds `group` to the groups a token holds.
    static void Hold(Testkit::TokenSimulator& sim, const Varnock::TokenGroup& group) {
        // Reads the whole first group list, appends the group and writes the list back straight
        // into the simulator, past the Master and its rules. The token must already have such a
        // list, as a registered one does. There is no check for a group held twice.
        std::vector<uint8_t> content;
        ASSERT_TRUE(sim.DataObject(Varnock::kTagFirstGroupList, content));
        Varnock::GroupList list = Varnock::DecodeGroupList(content);
        list.groups.push_back(group);
        sim.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(list));
    }
    // One string per item, check mark and name together, so that a single comparison covers the
    // order, the names and the checks, as in "[x] Art".
    static std::vector<std::string> Items(const wxCheckListBox* list) {
        std::vector<std::string> items;
        for (unsigned n = 0; n < list->GetCount(); ++n)
            items.push_back((list->IsChecked(n) ? "[x] " : "[ ] ") + list->GetString(n).utf8_string());
        return items;
    }
    static void Uncheck(wxCheckListBox* list, unsigned item) {
        // Check() sends no event, so the item is changed first and the toggle event sent by hand
        // afterwards. The dialog's handler thus finds the box already unchecked, as after a user's
        // click, and can check it again to refuse.
        list->Check(item, false);
        wxCommandEvent toggled(wxEVT_CHECKLISTBOX, list->GetId());
        toggled.SetInt(static_cast<int>(item));
        toggled.SetEventObject(list);
        // The handler runs before this returns. A message box it may show must be scripted before
        // Uncheck is called, and the final check mark can be read right after.
        list->GetEventHandler()->ProcessEvent(toggled);
    }
    // Asks the token itself, not the dialog. The token has to be plugged in, since it is selected
    // by its identifier first. Groups with and without a name are both searched.
    static bool HasGroup(const Testkit::TokenSimulator& sim, const Varnock::TokenId& id) {
        Varnock::Token token;
        EXPECT_EQ(token.SelectById(sim.AppletId()), 0);
        const Varnock::TokenInfo info = token.GetInfo(Varnock::kInfoGroups);
        for (const auto* list : {&info.namedGroups, &info.unnamedGroups})
            for (const Varnock::TokenGroup& group : *list)
                if (group.id == id) return true;
        return false;
    }
};

// The description and PIN fields follow the personalization choice from the
// first read on: a description typed under "Keep personalization" cannot be
// dropped with a success message. A new PIN leaves no copy in the fields.
TEST_F(ModifyTokenTest, PersonalizationFieldsFollowTheChoice) {
    struct Case {
        const char* name;
        int option;
        bool fieldsEnabled;
        std::string description;  // the token's after Apply
    } const cases[] = {
        {"keep", Varnock::kKeepPersonalization, false, "Ann"},
        {"set", Varnock::kSetPersonalization, true, "Pupil walk"},
    };
    PlugMaster(0x81, 10);
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a token of its own, serials 21 and 22, so the description written in one
        // row cannot decide the result of the next.
        Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, ++serial), "Ann");
        wxModifyToken dialog(nullptr, MasterToken());
        Guikit::RunModal(dialog, [&] {
            ASSERT_EQ(dialog.personalizationRadio->GetSelection(), Varnock::kKeepPersonalization);
            EXPECT_FALSE(dialog.descriptionText->IsEnabled()) << "editable under Keep personalization";
            EXPECT_FALSE(dialog.newPinText->IsEnabled());
            dialog.personalizationRadio->SetSelection(c.option);
            // Setting the selection from code sends no event. Without this one the dialog would
            // not learn of the choice and the fields would keep their earlier state.
            Guikit::Fire(dialog.personalizationRadio, wxEVT_RADIOBOX);
            for (wxWindow* field : std::initializer_list<wxWindow*>{dialog.descriptionText, dialog.newPinText,
                                                                    dialog.verifyPinText})
                EXPECT_EQ(field->IsEnabled(), c.fieldsEnabled);
            if (c.fieldsEnabled) {
                dialog.descriptionText->ChangeValue("Pupil walk");
                Guikit::Type(dialog.newPinText, "2468");
                Guikit::Type(dialog.verifyPinText, "2468");
            }
            // The answer is queued before the click because the whole modification, its closing
            // message box included, runs inside Click.
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Modification Complete");
            // Under "keep" the field still shows Ann, under "set" the typed text, both as they
            // stand once Apply is done.
            EXPECT_EQ(dialog.descriptionText->GetValue(), c.description);
            EXPECT_EQ(dialog.newPinText->GetValue(), "");
            EXPECT_EQ(dialog.verifyPinText->GetValue(), "");
            Guikit::Click(dialog.closeButton);
        });
        // A token left in would still be there when the next row's dialog picks its target.
        Unplug(target);
    }
}

// One Apply carries a new level with its offline limits, a new personalization, one group added
// and one removed. The checks go first through the dialog, which must show the new state, and then
// through the token.
TEST_F(ModifyTokenTest, RegisteredTokenGetsLevelPersonalizationAndGroups) {
    PlugMaster(0x81, 10, {kRoom, kArt});
    Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, 20), "Ann", {kRoom});
    wxModifyToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.RegisteredToMaster());
        EXPECT_EQ(Label(dialog.currentStatusText), "Currently registered (Teacher)");
        EXPECT_TRUE(dialog.applyButton->IsEnabled());
        EXPECT_FALSE(dialog.unlockFlashButton->IsEnabled()) << "no flash disk";
        EXPECT_TRUE(dialog.personalizationRadio->IsEnabled());
        EXPECT_EQ(dialog.descriptionText->GetValue(), "Ann");
        // Everyone is never listed; the Master's groups in its order, the held one checked.
        EXPECT_EQ(Items(dialog.groupsCheckList), (std::vector<std::string>{"[ ] Art", "[x] Room & Board"}));
        // The offline limits belong to level 17. They stay hidden until that level is picked and
        // its event has reached the dialog.
        EXPECT_FALSE(dialog.maxOfflineUsesLabel->IsShown());

        Varnock::SelectSecurityLevel(dialog.securityLevelChoice, 17);
        Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
        EXPECT_TRUE(dialog.maxOfflineUsesSpin->IsShown());
        EXPECT_TRUE(dialog.disableOfflinePicker->IsShown());
        dialog.maxOfflineUsesSpin->SetValue(4);
        dialog.personalizationRadio->SetSelection(1);
        Guikit::Fire(dialog.personalizationRadio, wxEVT_RADIOBOX);
        dialog.descriptionText->ChangeValue("Bob");
        Guikit::Type(dialog.newPinText, "2468");
        Guikit::Type(dialog.verifyPinText, "2468");
        // No toggle event is sent here, and Art still ends up on the token: Apply takes the check
        // marks from the list itself.
        dialog.groupsCheckList->Check(0, true);
        Uncheck(dialog.groupsCheckList, 1);  // a registered target's Master group may go
        PictureIfAsked(&dialog, "modify_token");

        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Modification Complete");
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].style, wxOK | wxICON_INFORMATION);
        // Read again after the write.
        EXPECT_EQ(dialog.descriptionText->GetValue(), "Bob");
        // Room & Board is no longer held but remains listed, unchecked, because the Master still
        // knows it.
        EXPECT_EQ(Items(dialog.groupsCheckList), (std::vector<std::string>{"[x] Art", "[ ] Room & Board"}));
        EXPECT_EQ(Varnock::SelectedSecurityLevel(dialog.securityLevelChoice), 17);
        Guikit::Click(dialog.closeButton);
    });
    // Closing gives wxID_CANCEL even after a completed modification; the result does not tell
    // whether anything was written.
    EXPECT_EQ(result, wxID_CANCEL);
    const Varnock::ManagementInfo info = Management(target);
    // Picking level 17 sends the settings along, so the uses set in the dialog and the management
    // server both have to be found on the token.
    EXPECT_EQ(info.securityLevel, 17);
    EXPECT_EQ(info.maxOfflineUses, 4);
    EXPECT_EQ(info.managementServer, "mgmt.example:8443");
    EXPECT_TRUE(HasGroup(target, kArt.id));
    EXPECT_FALSE(HasGroup(target, kRoom.id));
    // A fresh handle has no PIN verified yet, so this shows that the token itself took 2468.
    Varnock::Token user;
    ASSERT_EQ(user.SelectById(target.AppletId()), 0);
    EXPECT_EQ(user.VerifyPin("2468"), 0);
}

// The local demo's flow: a Master with no named group, a pupil token that
// left the factory and was registered and personalized by it. Each choice
// of personalization ends with "Modification Complete", again and again,
// and the window shows what the token then holds. Without its first group
// list, the token is refused before anything is written.
TEST_F(ModifyTokenTest, ThePupilTokenIsModifiedAsOftenAsAsked) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& pupil = Blank(kOrdinaryKind, 20);
    // The factory state comes first and the registration after it, the order in which a real token
    // goes through them.
    Testkit::MakeFactorySimToken(pupil);
    Registered(pupil, "Demo pupil token");
    struct Step {
        int personalization;
        const char* description;
        const char* caption;
        const char* shown;
    };
    // Keep, set the same text, set a new text, keep again. The last step must show "Pupil of class
    // 3" from the step before it; the registration's "Demo pupil token" would mean that keeping
    // had brought back an old description.
    const Step steps[] = {
        {0, "", "Modification Complete", "Demo pupil token"},
        {1, "Demo pupil token", "Modification Complete", "Demo pupil token"},
        {1, "Pupil of class 3", "Modification Complete", "Pupil of class 3"},
        {0, "", "Modification Complete", "Pupil of class 3"},
    };
    // A single dialog serves all the steps, so each one starts from what the dialog holds after
    // the previous Apply.
    wxModifyToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.description);
            dialog.personalizationRadio->SetSelection(step.personalization);
            Guikit::Fire(dialog.personalizationRadio, wxEVT_RADIOBOX);
            if (step.personalization == 1) {
                dialog.descriptionText->ChangeValue(step.description);
                // Both PIN fields are emptied first, so that the typed digits cannot be added to
                // something left from an earlier step.
                dialog.newPinText->ChangeValue("");
                dialog.verifyPinText->ChangeValue("");
                Guikit::Type(dialog.newPinText, "2468");
                Guikit::Type(dialog.verifyPinText, "2468");
            }
            // The list of shown boxes grows over the whole test. Comparing with the count before
            // the click shows that each Apply brings exactly one.
            const size_t before = Guikit::ShownMessageBoxes().size();
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, step.caption);
            EXPECT_EQ(dialog.descriptionText->GetValue(), step.shown);
        }

        // The list is taken away while the dialog is open and has already read the token, so the
        // refusal has to come from Apply.
        pupil.RemoveDataObject(Varnock::kTagFirstGroupList);
        dialog.personalizationRadio->SetSelection(1);
        Guikit::Fire(dialog.personalizationRadio, wxEVT_RADIOBOX);
        dialog.descriptionText->ChangeValue("Renamed");
        dialog.newPinText->ChangeValue("");
        dialog.verifyPinText->ChangeValue("");
        // A PIN other than 2468 makes a partial write visible: after the failure the token must
        // still accept 2468 and still hold the old description.
        Guikit::Type(dialog.newPinText, "1122");
        Guikit::Type(dialog.verifyPinText, "1122");
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Modification Failed");
        Guikit::Click(dialog.closeButton);
    });
    std::vector<uint8_t> description;
    ASSERT_TRUE(pupil.DataObject(Varnock::kTagDescription, description));
    EXPECT_EQ(std::string(description.begin(), description.end()), "Pupil of class 3") << "nothing written";
    Varnock::Token user;
    ASSERT_EQ(user.SelectById(pupil.AppletId()), 0);
    EXPECT_EQ(user.VerifyPin("2468"), 0);
}

// A Master may add groups to a token it did not register, but only with the holder's PIN and
// answer. The test follows one such group from the check mark to the write, and then to the
// refusal to take it away again.
TEST_F(ModifyTokenTest, TokenRegisteredElsewhereGetsGroupsOnlyAfterItsPinAndAnswer) {
    PlugMaster(0x81, 10, {kRoom, kArt});
    Testkit::TokenSimulator& target = RegisteredElsewhere(20);
    wxModifyToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.RegisteredToMaster());
        // Level, personalization and description belong to the registered Master and are disabled,
        // while Apply stays available for the groups.
        EXPECT_FALSE(dialog.personalizationRadio->IsEnabled());
        EXPECT_FALSE(dialog.securityLevelChoice->IsEnabled());
        EXPECT_FALSE(dialog.descriptionText->IsEnabled());
        EXPECT_TRUE(dialog.applyButton->IsEnabled());
        dialog.groupsCheckList->Check(0, true);  // Art

        bool prompted = false;
        // Set before Apply is clicked, because the prompt opens inside that click and its own
        // modal loop must end before Click returns.
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto& prompt = dynamic_cast<Varnock::wxUsbPortalPrompt&>(shown);
            prompted = true;
            EXPECT_FALSE(HasGroup(target, kArt.id)) << "written before the PIN";
            // The prompt has to be ready for input and have its answer field enabled before
            // anything is typed. This token was personalized with the question "Pet?", so both the
            // PIN and "Rex" are entered.
            EXPECT_TRUE(
                WaitFor([&] { return prompt.ReadyForInput() && prompt.answerEdit->IsEnabled(); }, 8000));
            Guikit::Type(prompt.pinEdit, kTokenPin);
            Guikit::Type(prompt.answerEdit, "Rex");
            Guikit::Click(prompt.okButton);
        });
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        // The handler's checks count only if it ran; this catches an Apply that wrote without
        // asking.
        EXPECT_TRUE(prompted);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Modification Complete");

        // Now written to it, the group stays: only the registered Master removes it.
        EXPECT_EQ(Items(dialog.groupsCheckList), (std::vector<std::string>{"[x] Art", "[ ] Room & Board"}));
        // A second answer for the refusal. The first was used up by the completed modification, so
        // two boxes are shown in all.
        Guikit::ScriptMessageBoxes({wxOK});
        Uncheck(dialog.groupsCheckList, 0);
        // The handler has put the check mark back. After the write the group counts as held by the
        // token, which makes the difference from a group merely checked in the dialog.
        EXPECT_TRUE(dialog.groupsCheckList->IsChecked(0));
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[1].caption, "Cannot Remove Group");
        EXPECT_EQ(Guikit::ShownMessageBoxes()[1].message,
                  "This group is already written to the USB token and can only be removed by the USB "
                  "token's registered Master.");
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_TRUE(HasGroup(target, kArt.id));
    // The level is still the 1 it had before, so the Master's request changed no settings.
    EXPECT_EQ(Management(target).securityLevel, 1) << "nothing but groups";
}

TEST_F(ModifyTokenTest, UnregisteredBlankTokenIsSentToRegistration) {
    PlugMaster(0x81, 10, {kArt});
    Testkit::TokenSimulator& target = Blank(kOrdinaryKind, 20);
    // Blank only makes a token, and it has to be plugged in by hand. The tests that use Registered
    // need no such call.
    Plug(target);
    wxModifyToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Label(dialog.currentStatusText), "Not yet registered");
        dialog.groupsCheckList->Check(0, true);
        // No PIN prompt: a token without a PIN has none to give.
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Not Yet Personalized");
        Guikit::Click(dialog.closeButton);
    });
    // The group checked in the dialog must not have reached the token.
    EXPECT_FALSE(HasGroup(target, kArt.id));
}

TEST_F(ModifyTokenTest, OwnGroupCannotBeUnchecked) {
    PlugMaster(0x81, 10, {kArt});
    Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, 20), "Ann", {kArt});
    // A group the token made itself: its identifier follows the token's own.
    const Varnock::TokenGroup own{Varnock::MakeTokenId(21, kOrdinaryKind), "Ann's class", 1};
    // Added after the registration, which gives the token the list Hold extends, and before the
    // dialog opens and reads it. Token 20 makes identifier 21 the first of its own groups.
    Hold(target, own);
    wxModifyToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        // A group the Master does not know is listed last, checked.
        ASSERT_EQ(Items(dialog.groupsCheckList), (std::vector<std::string>{"[x] Art", "[x] Ann's class"}));
        // One answer for two unchecks: the own group brings up the refusal, the Master's group
        // none, so the count stays at 1 after both.
        Guikit::ScriptMessageBoxes({wxOK});
        Uncheck(dialog.groupsCheckList, 1);
        EXPECT_TRUE(dialog.groupsCheckList->IsChecked(1));
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
                  "This group was created by this USB token and cannot be removed.");
        Uncheck(dialog.groupsCheckList, 0);
        EXPECT_FALSE(dialog.groupsCheckList->IsChecked(0)) << "the Master's group may go";
        EXPECT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        // Reset goes back to what the token holds. Art, unchecked just before and never applied,
        // is checked again.
        Guikit::Click(dialog.resetButton);
        EXPECT_EQ(Items(dialog.groupsCheckList), (std::vector<std::string>{"[x] Art", "[x] Ann's class"}));
        Guikit::Click(dialog.closeButton);
    });
}

// Makes the simulated token refuse one write and checks which box the dialog ends with. The same
// refusal of the management information gives two different texts, depending on the picked level.
TEST_F(ModifyTokenTest, FailuresOfTheWrite) {
    struct Case {
        const char* name;
        uint8_t level;
        // The data object whose write fails, and the status word it fails with. In ISO 7816, 6A84
        // means not enough memory and 63C0 a failed verification with no tries left.
        uint32_t failedTag;
        uint16_t sw;
        const char* caption;
        // The text is compared by its ending only, which is where the messages tell the causes
        // apart.
        const char* textEnd;
        long icon;
    } cases[] = {
        {"memory full", 1, Varnock::kTagFirstGroupList, 0x6A84, "USB token Memory Full",
         "Not all of the groups could be written because the USB token memory is full.", wxICON_EXCLAMATION},
        {"level 17 and result 10", 17, Varnock::kTagManagementInfo, 0x63C0, "Modification Failed",
         "only supported when the default PIV Card Management Key is enabled on the USB token.",
         wxICON_ERROR},
        {"level 9 and result 10", 9, Varnock::kTagManagementInfo, 0x63C0, "Modification Failed",
         "try using a different USB port or hub to connect the USB token.", wxICON_ERROR},
    };
    PlugMaster(0x81, 10, {kArt});
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, ++serial), "Ann");
        // Set after the registration, which writes to the token as well and would otherwise run
        // into the failure itself.
        target.FailPutData(c.failedTag, c.sw);
        wxModifyToken dialog(nullptr, MasterToken());
        // Boxes from earlier rows are still in the list, so each row counts from here.
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::RunModal(dialog, [&] {
            Varnock::SelectSecurityLevel(dialog.securityLevelChoice, c.level);
            Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
            dialog.groupsCheckList->Check(0, true);
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            Guikit::Click(dialog.closeButton);
        });
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_TRUE(box.message.EndsWith(c.textEnd)) << box.message;
        // Running out of memory is a warning, a failed write an error; the style is compared
        // whole, button included.
        EXPECT_EQ(box.style, wxOK | c.icon);
        Unplug(target);
    }
}

// With a read-only custom startup disk there are two disks that could be unlocked, so the user is
// asked. In the other layouts the encrypted disk is unlocked without a question.
TEST_F(ModifyTokenTest, UnlockFlashAsksOnlyForAReadOnlyCustomStartupDisk) {
    // A layout a Master made: the first area moved behind the space kept in
    // front, its startup disk with `attribute` (0: writable).
    auto custom = [](uint8_t attribute) {
        // The startup disk's attribute is the only part that differs between the rows: 0 is
        // writable, while 0x81 has the read-only bit 0x80 set and brings up the question.
        return Varnock::EncodeFlashLayout({{0x40000, 0x10000, 1, 0, 0, 0},
                                           {0x40000, 0x10000, 2, attribute, 0, 1},
                                           {0x300000, 0x50000, 3, 1, Varnock::kFlashCodeSecondArea, 0},
                                           {0x300000, 0x50000, 4, 17, Varnock::kFlashCodeSecondArea, 1}});
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> layout;
        int answer;  // the question's button, 0 when none may be asked
        int item;
        // Tells which disk was unlocked: 4 for the encrypted disk, 2 for the startup disk. Without
        // this value a wrong disk would pass unnoticed, since the same "Flash Unlocked" box is
        // shown for both.
        uint8_t mode;  // of the flash afterwards; 0 when nothing was unlocked
    } cases[] = {
        {"factory layout: the encrypted disk at once", Varnock::FactoryFlashLayout(), 0, 0, 4},
        {"writable custom startup disk: the encrypted disk at once", custom(0), 0, 0, 4},
        {"read-only custom startup disk: the startup disk chosen", custom(0x81), wxID_OK, 0, 2},
        {"read-only custom startup disk: the encrypted disk chosen", custom(0x81), wxID_OK, 1, 4},
        {"read-only custom startup disk: Cancel", custom(0x81), wxID_CANCEL, 0, 0},
    };
    PlugMaster(0x81, 10);
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, ++serial, 114, 4096), "Ann");
        // Replaced before the dialog exists, so the dialog works with this layout from its first
        // look at the token.
        target.SetDataObject(Varnock::kTagFlashLayout, c.layout);
        wxModifyToken dialog(nullptr, MasterToken());
        const size_t before = Guikit::ShownMessageBoxes().size();
        bool asked = false;
        Guikit::RunModal(dialog, [&] {
            ASSERT_TRUE(dialog.unlockFlashButton->IsEnabled());
            // A handler is set only where the question is expected. Set for the other rows, it
            // would wait unused and could catch a later dialog.
            if (c.answer != 0) {
                Guikit::OnNextModal([&](wxDialog& shown) {
                    auto& question = dynamic_cast<wxChooseFlashUnlock&>(shown);
                    asked = true;
                    // The encrypted disk, item 1, is preselected. The row that picks item 0 and
                    // ends in mode 2 therefore shows that the choice is followed and not the
                    // default.
                    EXPECT_EQ(question.partitionChoice->GetSelection(), 1);
                    question.partitionChoice->SetSelection(c.item);
                    PictureIfAsked(&question, "choose_flash_unlock");
                    Guikit::Click(c.answer == wxID_OK ? question.okButton : question.cancelButton);
                });
            }
            // Cancel leads to no message box, so no answer is queued that a later one might take.
            if (c.mode != 0) Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.unlockFlashButton);
            Guikit::Click(dialog.closeButton);
        });
        EXPECT_EQ(asked, c.answer != 0);
        // Read from the simulator, so it is the token's real state and not what the dialog
        // believes. After Cancel it must still be 0.
        EXPECT_EQ(target.Features().flashMode, c.mode);
        const size_t shown = Guikit::ShownMessageBoxes().size() - before;
        if (c.mode == 0) {
            EXPECT_EQ(shown, 0u);
        } else {
            ASSERT_EQ(shown, 1u);
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Flash Unlocked");
        }
        Unplug(target);
    }
}

// The kind and version of the Master in use decide whether another Master may be modified. Version
// 113 of kind 0x81 passes over it to the ordinary token, version 114 takes it, and kind 0x82 takes
// it at 113 too.
TEST_F(ModifyTokenTest, WhichTokenIsTheTarget) {
    struct Case {
        const char* name;
        uint8_t masterKind;
        int masterVersion;
        bool masterTargetTaken;  // the other Master, plugged in before an ordinary token
    } cases[] = {
        {"a Master before 114 takes ordinary tokens only", 0x81, 113, false},
        {"a Master from 114 on takes any kind", 0x81, 114, true},
        {"a GrandMaster takes any kind", 0x82, 113, true},
    };
    uint32_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlugMaster(c.masterKind, ++serial, {}, c.masterVersion);
        Testkit::TokenSimulator& otherMaster = Blank(0x81, ++serial);
        // Plugged in before the ordinary token on purpose. The other way round, the ordinary token
        // could be the first match in each row and the rows would not differ.
        Plug(otherMaster);
        Testkit::TokenSimulator& ordinary = Blank(kOrdinaryKind, ++serial);
        Plug(ordinary);
        wxModifyToken dialog(nullptr, MasterToken());
        Guikit::RunModal(dialog, [&] {
            // The Master in use, listed first, is never its own target.
            const Testkit::TokenSimulator& expected = c.masterTargetTaken ? otherMaster : ordinary;
            // The target is recognized by its formatted identifier within the label, whatever text
            // surrounds it.
            EXPECT_NE(Label(dialog.targetText).find(Varnock::FormatTokenId(expected.AppletId())),
                      std::string::npos)
                << Label(dialog.targetText);
            Guikit::Click(dialog.closeButton);
        });
        // All three tokens go, the Master in use too, because the next row plugs in one of another
        // kind or version.
        Unplug(otherMaster);
        Unplug(ordinary);
        UnplugMaster();
    }
}

// The dialog outlives its target but not its Master. A token may come and go while the window only
// changes its controls; pulling out the Master ends it with the code that makes the operations
// loop start over.
TEST_F(ModifyTokenTest, WaitsForATargetAndEndsWhenTheMasterIsPulledOut) {
    PlugMaster(0x81, 10, {kArt});
    wxModifyToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(
        dialog,
        [&] {
            EXPECT_EQ(Label(dialog.targetText), "Please connect a USB token...");
            EXPECT_EQ(Label(dialog.currentStatusText), "None");
            EXPECT_FALSE(dialog.applyButton->IsEnabled());
            // The Master knows Art, yet nothing is listed: the list is filled only once there is a
            // target, and then has that one item.
            EXPECT_EQ(dialog.groupsCheckList->GetCount(), 0u);
            PictureIfAsked(&dialog, "modify_token_waiting");
            // Registered while the dialog is already up, and left plugged in. Nothing tells the
            // dialog directly; it has to notice the token by itself while WaitFor waits.
            Testkit::TokenSimulator& target = Registered(Blank(kOrdinaryKind, 20), "Ann");
            EXPECT_TRUE(WaitFor([&] { return dialog.applyButton->IsEnabled(); }));
            EXPECT_EQ(dialog.groupsCheckList->GetCount(), 1u);
            Unplug(target);
            // Without a target Apply is disabled again, but the dialog is still open, so the
            // Master's removal that follows is what ends it.
            EXPECT_TRUE(WaitFor([&] { return !dialog.applyButton->IsEnabled(); }));
            UnplugMaster();
        },
        Guikit::kWatchdogSeconds);  // the bound takes in the waits before the pull-out
    EXPECT_EQ(result, Varnock::kRepeatMasterOperation);
}

// The Master disappears while a second modal dialog lies over the modify dialog. The outer one may
// not end under the prompt: the prompt finishes first, the write fails without a Master, and only
// then does the dialog close.
TEST_F(ModifyTokenTest, MasterPulledOutDuringTheTargetsPinPrompt) {
    PlugMaster(0x81, 10, {kArt});
    Testkit::TokenSimulator& target = RegisteredElsewhere(20);
    wxModifyToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(
        dialog,
        [&] {
            dialog.groupsCheckList->Check(0, true);
            // The steps inside run while Apply is still waiting for the prompt, so the Master is
            // pulled out in the middle of the operation.
            Guikit::OnNextModal([&](wxDialog& shown) {
                auto& prompt = dynamic_cast<Varnock::wxUsbPortalPrompt&>(shown);
                EXPECT_TRUE(
                    WaitFor([&] { return prompt.ReadyForInput() && prompt.answerEdit->IsEnabled(); }, 8000));
                // Pulled out only once the prompt is ready for the target's PIN, so that the
                // prompt has already found the target and needs just the input.
                UnplugMaster();
                // The poll's ticks pass while the prompt is up.
                WaitFor([] { return false; }, 1200);
                // The condition above is never true, so the full 1200 milliseconds have passed by
                // now. The prompt must have survived them and still accept the PIN and the answer.
                EXPECT_TRUE(prompt.IsModal());
                Guikit::Type(prompt.pinEdit, kTokenPin);
                Guikit::Type(prompt.answerEdit, "Rex");
                Guikit::Click(prompt.okButton);
            });
            // For the failure's box, which appears after the prompt has closed and before Click
            // returns.
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
        },
        20);
    // Ended by the poll once the prompt and the failure's box were gone; the
    // watchdog would fail a hang.
    EXPECT_EQ(result, Varnock::kRepeatMasterOperation);
    // The right PIN and answer were given, but without the Master nothing may be written. The
    // target is still plugged in, so it can be asked directly.
    EXPECT_FALSE(HasGroup(target, kArt.id));
}

}  // namespace
}  // namespace MasterTests
