// Failures of the Master operations, one row per failure box: the fault the
// simulated tokens inject (a refused or dropped command, a token pulled out),
// the box the user sees, and what the failure leaves as it was.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include <stdlib.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <string>

#include "client/master/clear_token_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/certificates/modify_certificates_dialog.h"
#include "client/master/modify_token_dialog.h"
#include "client/certificates/piv_admin_dialog.h"
#include "client/master/register_token_dialog.h"
#include "tests/client/master_fixture.h"
#include "token/master/management_info.h"
#include "testkit/test_pfx.h"
#include "token/features/piv_objects.h"

namespace MasterTests {
namespace {

// Instruction bytes of the commands that the tests have a simulated token refuse, passed to
// RefuseNext. Choosing one command leaves the others working, so a dialog can still open and read
// the token.
constexpr uint8_t kInsPutData = 0xDB;
constexpr uint8_t kInsFlash = 0xEF;
constexpr uint8_t kInsChangeReference = 0x24;
// The status words a refused command is answered with.
constexpr uint16_t kSwMemoryFailure = 0x6581;
constexpr uint16_t kSwNotAllowed = 0x6986;

const Varnock::TokenGroup kArt{Varnock::MakeTokenId(0x101, 0x47), "Art", 5};
// This group has no name, so it is not counted among the named groups. That is why an untouched
// Master shows two: Everyone and Art.
const Varnock::TokenGroup kFree{Varnock::MakeTokenId(0x110, 0x47), "", 1};

// The helpers prepare a Master whose groups can be edited, and read back what a token holds. The
// rows compare these readings from before and after a fault to show that nothing was changed.
class MasterFailuresTest : public MasterDialogTest {
protected:
    // The Master a group editor gets: unlocked with its PIN and a security answer.
    // A duplicate carries the identifier of the Master it was copied from.
    void PlugGroupEditor(uint32_t serial, bool duplicate = false) {
        PlugMaster(0x81, serial, {kArt, kFree});
        // This replaces the Master's personalization with one that has security questions, since
        // the editor's Master needs an answer verified as well as its PIN.
        Testkit::PersonalizeSimToken(MasterSim(), "Teacher", kMasterPin, {"Pet?", "City?", "Car?"},
                                     {"rex", "oslo", "saab"});
        if (duplicate) {
            // The stored identifier now differs from the Master's own applet identifier, which is
            // what marks it as a duplicate.
            MasterSim().SetDataObject(Varnock::kTagStoredId, {0x81, 0x00, 0x00, 0x0F, 0xFF});
            // The handle has to read the changed identifier. This comes before the PIN and the
            // answer are verified, so that both are given to the token as finally selected.
            ASSERT_EQ(MasterToken().SelectById(MasterSim().AppletId()), 0);
        }
        ASSERT_EQ(MasterToken().VerifyPin(kMasterPin), 0);
        // Answers are counted from 1: "oslo" is the second in the list above.
        ASSERT_EQ(MasterToken().VerifySecurityAnswer("oslo", 2), 0);
    }
    std::vector<Varnock::TokenGroup> NamedGroupsOn(const Testkit::TokenSimulator& sim) {
        // A separate handle is used, so the groups come from the token and not from what the
        // dialog's handle has in memory.
        Varnock::Token reader;
        EXPECT_EQ(reader.SelectById(sim.AppletId()), 0);
        return reader.GetInfo(Varnock::kInfoDescription | Varnock::kInfoGroups).namedGroups;
    }
    static std::vector<uint8_t> Object(const Testkit::TokenSimulator& sim, uint32_t tag) {
        std::vector<uint8_t> content;
        // Asks the simulator for the object directly instead of going through a token handle.
        sim.DataObject(tag, content);
        return content;
    }
};

TEST_F(MasterFailuresTest, EveryFailureIsToldAndLeavesTheRestAlone) {
    // Each row: the Master and target it needs, the fault, the user's steps in
    // the dialog; then the box shown and a check of what must not change.
    struct Row {
        const char* flow;
        const char* fault;
        // Sets up, opens the dialog and acts; returns whether the dialog was
        // still open after the box.
        std::function<bool()> run;
        const char* caption;
        // Null where only the caption, the style and the number of boxes are checked.
        const char* text;
        long style;
        const char* unchanged;
        // Called after run and before the tokens are unplugged, so it can still read them. It
        // compares against what run stored in before or groupsBefore.
        std::function<bool()> holds;
        size_t boxes = 1;  // a question may come before the failure
    };
    // The rows share these variables by reference. Each run raises the serial for every token it
    // creates, so no row meets a token from an earlier one.
    uint32_t serial = 100;
    // Points to the current row's target. It stays null in the rows that use only a Master, and
    // the loop checks for that before unplugging.
    Testkit::TokenSimulator* target = nullptr;
    std::vector<uint8_t> before;
    std::vector<Varnock::TokenGroup> groupsBefore;

    // Runs a dialog, answers the one box with OK (or `answer`) and closes it
    // with `close` while it is still open.
    auto inDialog = [](wxDialog& dialog, wxButton* act, wxButton* close, std::vector<int> answers = {wxOK}) {
        bool open = false;
        Guikit::RunModal(dialog, [&] {
            // The boxes open inside the click, so their answers have to be scripted first.
            Guikit::ScriptMessageBoxes(answers);
            Guikit::Click(act);
            // Read straight after the click, before the helper closes the dialog itself. A dialog
            // that ended because of the failure gives false here, and then there is nothing left
            // to close.
            open = dialog.IsModal();
            if (open) Guikit::Click(close);
        });
        return open;
    };

    // Building the table only stores the functions. The setup inside each one happens when the
    // loop calls run, so plugging in tokens and raising the serial follow the order of the rows.
    const Row rows[] = {
        {"clear a registered token", "the target refuses the write of its management data",
         [&] {
             PlugMaster(0x81, ++serial);
             target = &Registered(kOrdinaryKind, ++serial, "Ann");
             // The refusals are armed after the registration, which needs the same command to
             // succeed. Ten of them are set, so a few repeated attempts by the dialog would fail
             // too.
             target->RefuseNext(kInsPutData, kSwMemoryFailure, 10);
             before = Object(*target, Varnock::kTagManagementInfo);
             Varnock::wxClearToken dialog(nullptr, MasterToken());
             // The token is personalized, so Yes answers the question first and OK then dismisses
             // the failure box. The row therefore expects two boxes.
             return inDialog(dialog, dialog.applyButton, dialog.closeButton, {wxYES, wxOK});
         },
         "Clearing USB token Failed",
         "There was an error while clearing the USB token. If this problem persists, try using a different "
         "USB port or hub to connect the USB token.",
         wxOK | wxICON_ERROR, "the dialog stays open; the refused management data stays as it was",
         [&] { return Object(*target, Varnock::kTagManagementInfo) == before; }, 2},

        {"register a blank token", "the target refuses every write",
         [&] {
             PlugMaster(0x81, ++serial);
             target = &Blank(kOrdinaryKind, ++serial);
             Plug(*target);
             // Registration starts with a write, so arming the refusals before the dialog opens
             // does not disturb the reading of the token.
             target->RefuseNext(kInsPutData, kSwMemoryFailure, 10);
             before = Object(*target, Varnock::kTagManagementInfo);
             Varnock::wxRegisterToken dialog(nullptr, MasterToken());
             return inDialog(dialog, dialog.applyButton, dialog.closeButton);
         },
         "Registration Failed",
         "There was an error while registering. If this problem persists, try using a different USB port or "
         "hub to connect the USB token.",
         wxOK | wxICON_ERROR, "the dialog stays open; the management data is as before",
         [&] { return Object(*target, Varnock::kTagManagementInfo) == before; }},

        {"register a token holding PIV data", "none: the token has a CHUID",
         [&] {
             PlugMaster(0x81, ++serial);
             target = &Blank(kOrdinaryKind, ++serial);
             // No command is refused in this row. The object alone must make the dialog turn the
             // token away before it writes anything.
             target->SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
             Plug(*target);
             before = Object(*target, Varnock::kTagManagementInfo);
             Varnock::wxRegisterToken dialog(nullptr, MasterToken());
             return inDialog(dialog, dialog.applyButton, dialog.closeButton);
         },
         "Already Provisioned", nullptr, wxOK | wxICON_EXCLAMATION, "nothing is written",
         [&] { return Object(*target, Varnock::kTagManagementInfo) == before; }},

        {"register a token pulled out before Apply", "the target is gone",
         [&] {
             PlugMaster(0x81, ++serial);
             target = &Blank(kOrdinaryKind, ++serial);
             Plug(*target);
             before = Object(*target, Varnock::kTagManagementInfo);
             Varnock::wxRegisterToken dialog(nullptr, MasterToken());
             bool open = false;
             Guikit::RunModal(dialog, [&] {
                 // The token is pulled out after the dialog has opened with it, and Apply follows
                 // at once. The click itself has to find out that the token is gone.
                 Unplug(*target);
                 Guikit::ScriptMessageBoxes({wxOK});
                 Guikit::Click(dialog.applyButton);
                 open = dialog.IsModal();
                 if (open) Guikit::Click(dialog.closeButton);
             });
             Plug(*target);  // the row's end pulls it out again
             return open;
         },
         "USB token Not Found",
         "The USB token to be registered can no longer be found. Please verify that the same USB token is "
         "connected and try again.",
         wxOK | wxICON_EXCLAMATION, "nothing is written",
         [&] { return Object(*target, Varnock::kTagManagementInfo) == before; }},

        {"unlock a registered token's flash", "the target refuses the flash command",
         [&] {
             PlugMaster(0x81, ++serial);
             target = &Registered(Blank(kOrdinaryKind, ++serial, 114, 4096), "Ann");
             Varnock::wxModifyToken dialog(nullptr, MasterToken());
             bool open = false;
             Guikit::RunModal(dialog, [&] {
                 // Armed once the dialog has read the flash: the unlock itself fails.
                 target->RefuseNext(kInsFlash, kSwNotAllowed, 10);
                 Guikit::ScriptMessageBoxes({wxOK});
                 Guikit::Click(dialog.unlockFlashButton);
                 open = dialog.IsModal();
                 if (open) Guikit::Click(dialog.closeButton);
             });
             return open;
         },
         "Unable to Unlock Flash",
         "The Master was unable to unlock the flash on this USB token. If this problem persists, try using a "
         "different USB port or hub to connect the USB token.",
         wxOK | wxICON_EXCLAMATION, "the flash stays locked",
         [&] { return target->Features().flashMode != 4 && target->Features().flashMode != 2; }},

        {"save new group names", "the Master refuses the write of its group names",
         [&] {
             PlugGroupEditor(++serial);
             // Taken before the writes are refused. The check at the end compares only the number
             // of named groups with this list.
             groupsBefore = NamedGroupsOn(MasterSim());
             MasterSim().RefuseNext(kInsPutData, kSwMemoryFailure, 10);
             Varnock::wxCreateGroups dialog(nullptr, MasterToken());
             bool open = false;
             Guikit::RunModal(dialog, [&] {
                 // The new group exists only in the dialog until OK writes it to the Master.
                 Guikit::Click(dialog.newGroupButton);
                 Guikit::ScriptMessageBoxes({wxOK});
                 Guikit::Click(dialog.okButton);
                 open = dialog.IsModal();
                 // The failed write must not mark the changes as saved, or a second click on OK
                 // would have nothing to write.
                 EXPECT_TRUE(dialog.groupsChanged) << "the changes stay for another try";
                 // The dialog is ended directly, without going through the Cancel button's
                 // handler, as there are still unsaved changes at this point.
                 if (open) dialog.EndModal(wxID_CANCEL);
             });
             return open;
         },
         "Error Writing Groups",
         "There was an error while writing the new group names. Please verify that the same Master is "
         "connected and try again.",
         wxOK | wxICON_EXCLAMATION, "the Master's group names",
         [&] { return NamedGroupsOn(MasterSim()).size() == groupsBefore.size(); }},

        {"save new group names", "the Master is pulled out before OK",
         [&] {
             PlugGroupEditor(++serial);
             Varnock::wxCreateGroups dialog(nullptr, MasterToken());
             bool open = false;
             Guikit::RunModal(dialog, [&] {
                 Guikit::Click(dialog.newGroupButton);
                 // The new group is already in the dialog when the Master disappears, so OK has
                 // something to write and must look for the Master.
                 UnplugMaster();
                 Guikit::ScriptMessageBoxes({wxOK});
                 Guikit::Click(dialog.okButton);
                 open = dialog.IsModal();
                 if (open) dialog.EndModal(wxID_CANCEL);
             });
             // The Master is plugged in again so that its groups can be read for the check, and so
             // that the loop can unplug it as it does in the other rows.
             Plug(MasterSim());
             return open;
         },
         "Master Not Found",
         "The Master who's groups are being modified can no longer be found. Please verify that the same "
         "Master is connected and try again.",
         wxOK | wxICON_EXCLAMATION, "the Master's group names",
         [&] { return NamedGroupsOn(MasterSim()).size() == 2; }},  // Everyone and Art

        {"add a group on a duplicate Master", "none: the Master is a duplicate; the user answers No",
         [&] {
             PlugGroupEditor(++serial, true);
             Varnock::wxCreateGroups dialog(nullptr, MasterToken());
             bool open = false;
             Guikit::RunModal(dialog, [&] {
                 // The count is taken before the click, so the refused group shows as an unchanged
                 // number of lines.
                 const int rows = dialog.groupList->GetItemCount();
                 // The box in this row is the question itself. No is the only answer needed, and
                 // no failure box follows it.
                 Guikit::ScriptMessageBoxes({wxNO});
                 Guikit::Click(dialog.newGroupButton);
                 EXPECT_EQ(dialog.groupList->GetItemCount(), rows) << "no group was added";
                 EXPECT_FALSE(dialog.groupsChanged);
                 open = dialog.IsModal();
                 // Nothing was changed, so the ordinary Cancel button can be used here.
                 Guikit::Click(dialog.cancelButton);
             });
             return open;
         },
         "Master Group Warning",
         "WARNING: This Master is a duplicate of another Master. Only one Master in a duplicate set should be "
         "used to add groups. Once groups have been created on one Master, they should be copied to the "
         "duplicates using the \"Sync Group Names\" button.\n\nWould you still like to proceed?",
         wxYES_NO | wxICON_EXCLAMATION, "no group is added", [&] { return true; }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.flow) + " / " + row.fault);
        // Boxes from earlier rows remain in the record, so the row is judged by how many were
        // added to it. With two boxes, the one checked below is the last, which is the failure and
        // not the question.
        const size_t shown = Guikit::ShownMessageBoxes().size();
        const bool open = row.run();
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + row.boxes);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption.utf8_string(), row.caption);
        if (row.text) {
            EXPECT_EQ(box.message.utf8_string(), row.text);
        }
        EXPECT_EQ(box.style, row.style);
        EXPECT_TRUE(open) << "the dialog stays open after the box";
        // This must come before the unplugging, because several of the checks read the tokens
        // again.
        EXPECT_TRUE(row.holds()) << "unchanged: " << row.unchanged;
        if (target) Unplug(*target);
        // Without this, a following row that has no target would unplug the previous row's token a
        // second time.
        target = nullptr;
        UnplugMaster();
    }
}

// Takes the common base class of wxWidgets list controls, so the same function reads both the
// certificate list and the slot choice.
std::vector<std::string> Items(const wxControlWithItems* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

// Adds a temporary directory for the key file that the import reads. It is made anew for each test
// and removed with its contents afterwards.
class PivFailuresTest : public MasterFailuresTest {
protected:
    void SetUp() override {
        MasterFailuresTest::SetUp();
        // mkdtemp replaces the X characters in place, so it needs an array that can be written to.
        // The finished name is copied into dir_ only after the call has succeeded.
        char pattern[] = "/tmp/piv-failures-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        MasterFailuresTest::TearDown();
    }
    std::string dir_;
};

TEST_F(PivFailuresTest, RefusedWritesLeaveTheListsAsTheyWere) {
    // The registered target holds one certificate, imported through the
    // dialog before the fault is armed.
    Testkit::PfxSpec spec;
    // The key type and the name decide the line expected in the certificate list: " 1. Ann - ECC
    // P256".
    spec.keyType = "EC";
    spec.commonNames = {"Ann"};
    const std::string path = dir_ + "/ann.pfx";
    Testkit::PfxContents contents;
    // The file is written once and serves both rows, for the import that prepares the token and
    // for the one that is refused.
    ASSERT_TRUE(Testkit::WritePfxFile(path, spec, contents));

    struct Row {
        const char* flow;
        const char* fault;
        uint8_t ins;  // refused by the target
        std::function<void(Varnock::wxModifyCertificates&)> act;
        // The answers also give the number of boxes expected: two for the removal, with its
        // question, and one for the import.
        std::vector<int> answers;
        const char* caption;
        const char* text;
    } rows[] = {
        {"remove a certificate", "the target refuses the slot's write", kInsPutData,
         [](Varnock::wxModifyCertificates& d) {
             d.certificateList->SetSelection(0);
             Guikit::Click(d.removeButton);
         },
         {wxYES, wxOK}, "Removing Certificate Failed",
         "There was an error while removing the public key pair. If this problem persists, try using a "
         "different USB port or hub to connect the USB token."},
        {"import a key pair into slot 2", "the target refuses the slot's write", kInsPutData,
         [&](Varnock::wxModifyCertificates& d) {
             // Index 1 is slot 2. Slot 1 already holds the certificate from the preparation, so
             // this import goes to another slot.
             Choose(d.slotChoice, 1);
             d.pfxFileText->ChangeValue(path);
             d.filePasswordText->ChangeValue("secret");
             Guikit::Click(d.importButton);
         },
         {wxOK}, "Writing Certificate Failed",
         "There was an error while writing the key pair to the USB token. The private key may not be valid."},
    };
    PlugMaster(0x81, 10);
    uint32_t serial = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.flow) + " / " + row.fault);
        // Each row has a new target, so neither the refusals left over nor the certificate of the
        // first row reaches the second.
        Testkit::TokenSimulator& target = Registered(kOrdinaryKind, ++serial, "Pupil");
        Varnock::wxModifyCertificates dialog(nullptr, MasterToken());
        Guikit::RunModal(dialog, [&] {
            Choose(dialog.slotChoice, 0);
            dialog.pfxFileText->ChangeValue(path);
            dialog.filePasswordText->ChangeValue("secret");
            Guikit::ScriptMessageBoxes({wxOK});
            // The import uses the dialog under test, so its lists are brought up to date in the
            // usual way before they are recorded. It has to succeed, or there would be no
            // certificate for the first row to remove.
            Guikit::Click(dialog.importButton);
            ASSERT_EQ(Guikit::ShownMessageBoxes().back().caption, "Import Complete");
            // Both lists are recorded after the import and before the fault. A dialog that updated
            // them ahead of a successful write would differ from these copies.
            const std::vector<std::string> certificates = Items(dialog.certificateList);
            const std::vector<std::string> slots = Items(dialog.slotChoice);
            ASSERT_EQ(certificates, std::vector<std::string>{" 1. Ann - ECC P256"});

            // The import needs the same command, so the refusals can be armed only now.
            target.RefuseNext(row.ins, kSwMemoryFailure, 10);
            const size_t shown = Guikit::ShownMessageBoxes().size();
            Guikit::ScriptMessageBoxes(row.answers);
            row.act(dialog);
            ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + row.answers.size());
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(box.caption.utf8_string(), row.caption);
            EXPECT_EQ(box.message.utf8_string(), row.text);
            EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
            EXPECT_EQ(Items(dialog.certificateList), certificates);
            EXPECT_EQ(Items(dialog.slotChoice), slots);
            Guikit::Click(dialog.closeButton);
        });
        Unplug(target);
    }
}

TEST_F(PivFailuresTest, RefusedCardManagementKeyIsTold) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& target = Registered(kOrdinaryKind, 20, "Pupil");
    // The key is copied, so it can be compared after the attempt with the one the token then
    // holds.
    const std::vector<uint8_t> key = target.Features().managementKey;
    // Only the command that changes the key is refused. The dialog can still open and read the
    // token although this is armed beforehand.
    target.RefuseNext(kInsChangeReference, kSwMemoryFailure, 10);
    Varnock::wxPivAdmin dialog(nullptr, MasterToken(), target.AppletId());
    Guikit::RunModal(dialog, [&] {
        dialog.customKeyRadio->SetValue(true);
        // SetValue sends no event in wxWidgets, so the radio button's event is fired by hand to
        // let the dialog react to the choice.
        Guikit::Fire(dialog.customKeyRadio, wxEVT_RADIOBUTTON);
        // The key has 48 hexadecimal digits, which make 24 bytes. Upper and lower case are mixed,
        // so the refusal by the token also shows that both were accepted as input.
        Guikit::Type(dialog.keyText, "00112233445566778899aAbBcCdDeEfF0011223344556677");
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, "Writing Changes Failed");
        EXPECT_EQ(box.message,
                  "There was an error while applying changes to the USB security token. If this problem "
                  "persists, try using a different USB port or hub to connect the USB token.");
        EXPECT_TRUE(dialog.IsModal()) << "the settings stay for another try";
        // The typed key must still be there, so the user can try again without entering it once
        // more.
        EXPECT_FALSE(dialog.keyText->GetValue().empty());
        Guikit::Click(dialog.closeButton);
    });
    // The token has to keep its old key after the refused change.
    EXPECT_EQ(target.Features().managementKey, key);
}

}  // namespace
}  // namespace MasterTests
