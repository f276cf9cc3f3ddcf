// Failed saves of the vault and item properties, and a session history whose
// action log cannot be read: the box shown, and the changes kept for the
// next Apply.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>

#include <functional>
#include <string>

#include "client/properties/item_properties_dialog.h"
#include "client/properties/session_history_dialog.h"
#include "client/properties/vault_properties_dialog.h"
#include "tests/client/client_fixture.h"
#include "token/master/management_info.h"
#include "vault/items/item_ids.h"
#include "vault/items/item_messages.h"

namespace Varnock {
namespace {

constexpr uint8_t kCommandReadPolicy = 0x49;  // a queued change is read with it
// The sum is 0x1000000003C, which needs more than 32 bits. The 1 is made a uint64_t before the
// shift because shifting a plain int by 40 is undefined.
constexpr uint64_t kVault = (uint64_t{1} << 40) + 0x3C;
const TokenId kMasterItem = ParseTokenId("81-00-00-30-00");

size_t CountOf(const std::vector<Testkit::VaultTestServer::Request>& requests, uint8_t command) {
    size_t count = 0;
    // The comparison adds 1 or 0. The server logs a request even when it refuses it or drops the
    // connection, so this counts attempts and not successful writes.
    for (const auto& request : requests) count += request.command == command;
    return count;
}

// Expects exactly one new box since the caller took its count. The count is asserted first, which
// also keeps back() from being called on an empty list. Only the start of the message is compared,
// so a reason may follow the first sentence.
void ExpectOneFailureBox(size_t before, const std::string& operation) {
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
    EXPECT_EQ(box.caption, "Operation Failed");
    EXPECT_TRUE(box.message.StartsWith("Failed to " + operation + ".")) << box.message;
    EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
}

class PropertiesFailures : public TokenClientTest {
protected:
    // As in any test with a plugged token, the group list has to be on the token before it is
    // plugged in.
    void SetUp() override {
        TokenClientTest::SetUp();
        SetUpUserToken();
        GroupList groups;
        groups.valid = 1;
        groups.groups = {{kEveryoneGroupId, "Everyone", 1}, {ParseTokenId("81-00-00-30-40"), "Class 64", 1}};
        user_.SetDataObject(kTagFirstGroupList, EncodeGroupList(groups));
        PlugUserToken();
        AssociateUserToken();
        items_.AddKnownId(kMasterItem);
    }
    // Opens the vault the properties describe (the token owns it).
    bool OpenVault() {
        // The vault is added to the server first, since the link opens it by its id. The first
        // five member bytes are the user token's id, which makes the token a member.
        Testkit::VaultServerItems::Vault vault;
        vault.name = "Reports";
        vault.key_mode = 1;
        vault.members = {kUser.bytes[0], kUser.bytes[1], kUser.bytes[2], kUser.bytes[3], kUser.bytes[4], 3};
        items_.AddVault(kVault, vault);
        return client_->ProcessVaultLink(Link("/" + FormatVaultId(kVault))) == 0;
    }
};

TEST_F(PropertiesFailures, AFailedVaultSaveKeepsItsChangesForTheNextApply) {
    ASSERT_TRUE(OpenVault());
    wxZrProperties dialog(nullptr, *client_, 0);
    Guikit::RunModal(dialog, [&] {
        dialog.nameText->SetValue("Q1");
        // Refuses one request only, so the second Apply goes through without any change to the
        // server's setup.
        server_.RefuseNext(kCommandSetVaultInfo, kErrorAccessDenied);
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ExpectOneFailureBox(before, "save vault settings");
        EXPECT_EQ(items_.GetVault(kVault).name, "Reports");
        EXPECT_TRUE(dialog.applyButton->IsEnabled()) << "the change stays to be applied";
        // The next Apply sends it again.
        Guikit::Click(dialog.applyButton);
        EXPECT_EQ(items_.GetVault(kVault).name, "Q1");
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        Guikit::Click(dialog.cancelButton);
    });
}

// Each row makes one edit, arms at most one fault and presses Apply. Management changes are
// handled before the item, so when they fail the item is not written. Whatever fails, the dialog
// stays open with Apply enabled and its change flags as they were.
TEST_F(PropertiesFailures, ItemSaveFailuresKeepTheChanges) {
    const std::vector<VaultItem> listed;
    VaultItem item;
    item.item_type = kItemToken;
    item.id_text = FormatTokenId(kMasterItem);
    item.name = "Room 7";
    ItemId member{};
    std::copy(kMasterItem.bytes.begin(), kMasterItem.bytes.end(), member.begin());
    // A single member means that no duplicate selector opens between Apply and the save.
    item.member_ids = {member};

    struct Row {
        const char* flow;
        bool queued;      // a group toggled: a change queued for the token
        bool emptyName;
        std::function<void(Testkit::VaultTestServer&)> fault;
        const char* operation;  // of the failure box; null: the name box
        // Counts the write attempts, including the one that fails. A failed read gives 0, as the
        // policy is read before it is written. A refused policy write gives 1, because the item's
        // own write is then not tried.
        size_t itemSavesAfterFault;
    } rows[] = {
        {"an item saved without a name", false, true, nullptr, nullptr, 0},
        {"the queued change cannot be read", true, false,
         [](Testkit::VaultTestServer& s) { s.RefuseNext(kCommandReadPolicy, kErrorAccessDenied); },
         "apply management changes", 0},
        {"the queued change cannot be written", true, false,
         [](Testkit::VaultTestServer& s) { s.RefuseNext(kCommandSaveItem, kErrorAccessDenied); },
         "apply management changes", 1},
        {"the item cannot be written", false, false,
         [](Testkit::VaultTestServer& s) { s.RefuseNext(kCommandSaveItem, kErrorAccessDenied); },
         "apply changes", 1},
        {"the connection drops at the item's write", false, false,
         [](Testkit::VaultTestServer& s) { s.DropNext(kCommandSaveItem); }, "apply changes", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        ASSERT_EQ(client_->ProcessVaultLink(Link("")), 0);  // a session for the row
        wxItProperties dialog(nullptr, item, *client_, 1, &listed, true);
        Guikit::RunModal(dialog, [&] {
            if (row.queued) {
                wxCheckListBox* list = dialog.groupsCheckList;
                const int last = list->FindString("Class 64");
                ASSERT_NE(last, wxNOT_FOUND);
                // The box is flipped and then reported by a hand-made event, because Check() sends
                // none. Without the event the dialog would not queue a change.
                list->Check(static_cast<unsigned>(last), !list->IsChecked(static_cast<unsigned>(last)));
                wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
                event.SetEventObject(list);
                event.SetInt(last);
                list->GetEventHandler()->ProcessEvent(event);
                PumpFor(30);
                ASSERT_TRUE(dialog.managementChanged);
            } else {
                dialog.emailText->SetValue("room7@school.test");
                ASSERT_TRUE(dialog.fieldsChanged);
            }
            if (row.emptyName) dialog.descriptionText->SetValue("");
            if (row.fault) row.fault(server_);
            // Both counts are taken after the edit and directly before Apply, so they cover only
            // what Apply itself causes.
            const size_t saves = CountOf(server_.Requests(), kCommandSaveItem);
            const size_t before = Guikit::ShownMessageBoxes().size();
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            if (row.operation) {
                ExpectOneFailureBox(before, row.operation);
            } else {
                ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
                EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Invalid Name");
                EXPECT_EQ(Guikit::ShownMessageBoxes().back().message,
                          "Please provide a name for this item in order to continue.");
            }
            EXPECT_EQ(CountOf(server_.Requests(), kCommandSaveItem), saves + row.itemSavesAfterFault)
                << "nothing written after the failure";
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_TRUE(dialog.applyButton->IsEnabled());
            EXPECT_EQ(dialog.managementChanged, row.queued) << "the flags stay for the next Apply";
            // The two flags are separate: a group toggle sets only managementChanged, an edited
            // field only fieldsChanged.
            EXPECT_EQ(dialog.fieldsChanged, !row.queued);
            Guikit::Click(dialog.cancelButton);
        });
    }
}

// A server that does not support the action log is passed over in silence, while the other two
// errors are told in a box. In each case the history is still built and only its action list is
// hidden.
TEST_F(PropertiesFailures, AnUnreadableActionLogIsToldUnlessRefused) {
    struct Row {
        const char* flow;
        uint32_t status;
        bool told;
    } rows[] = {
        {"not supported by the server", kErrorNotSupported, false},
        {"not found", kErrorFileNotFound, true},
        {"not connected", kErrorNotConnected, true},
    };
    ASSERT_TRUE(OpenVault());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        // The status stays in force until it is set again, so each row sets its own before the
        // history is built.
        items_.SetSessionActionsStatus(row.status);
        VaultAccessRecord record;
        record.token_name = "Ann";
        const size_t before = Guikit::ShownMessageBoxes().size();
        // Scripted before the constructor, because the log is read and the box shown while the
        // dialog is being built. It is never run here.
        if (row.told) Guikit::ScriptMessageBoxes({wxOK});
        wxZrSessHistory history(nullptr, *client_, record);
        if (row.told) {
            ExpectOneFailureBox(before, "read the action log for this session");
        } else {
            EXPECT_EQ(Guikit::ShownMessageBoxes().size(), before);
        }
        EXPECT_FALSE(history.actionList->IsShown()) << "the details alone";
    }
}

}  // namespace
}  // namespace Varnock
