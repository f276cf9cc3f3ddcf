// The vault properties dialog and the session history against the test
// server: pages by the vault's kind and the token's rights, the general
// page's figures, name checks and saves, group access with its questions, and
// the access history's order.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "client/properties/session_history_dialog.h"
#include "client/properties/vault_properties_dialog.h"
#include "tests/client/client_fixture.h"
#include "tests/client/master_fixture.h"
#include "token/master/management_info.h"
#include "vault/items/item_ids.h"

namespace Varnock {
namespace {

// A vault the tests open: its key mode decides its kind (1 a file share whose
// access list the server keeps, 2 a keyless vault).
constexpr uint64_t kVault = (uint64_t{1} << 40) + 0x3C;
// Members are told apart by these identifiers alone. kStaff and kArt are put in the token's group
// list by SetUp and so appear under their names. kStranger is left out of it, so a row for it can
// show just the formatted identifier. kOtherOwner takes the owner's place in the test that changes
// ownership.
const TokenId kStaff = ParseTokenId("81-00-00-10-01");
const TokenId kArt = ParseTokenId("81-00-00-10-02");
const TokenId kStranger = ParseTokenId("81-00-00-20-05");  // a group the token does not know
const TokenId kOtherOwner = ParseTokenId("12-00-00-00-99");

// Appends one entry to the flat member list: the identifier's bytes, then one level byte, with no
// separator or count. Order matters to callers, as the first entry stands for the vault's owner.
// The levels used here show up in the dialog as 1 "Read-Only", 2 "Read/Write" and 3 "Manager"; a
// group without an entry shows as "None".
void AddHolder(std::vector<uint8_t>& members, const TokenId& id, uint8_t level) {
    members.insert(members.end(), id.bytes.begin(), id.bytes.end());
    members.push_back(level);
}

using MasterTests::PictureIfAsked;

std::vector<std::string> PageTitles(wxNotebook* notebook) {
    std::vector<std::string> titles;
    for (size_t p = 0; p < notebook->GetPageCount(); ++p)
        titles.push_back(notebook->GetPageText(p).utf8_string());
    return titles;
}

std::string Text(wxListCtrl* list, long row, int column) {
    return list->GetItemText(row, column).utf8_string();
}

// Reads the order from each row's item data, which holds the index of the record the row was
// filled from. The data moves with its row in a sort, so {0, 2, 1} means record 0 is on top and
// record 1 at the bottom, whatever the cells show.
std::vector<long> RowOrder(wxListCtrl* list) {
    std::vector<long> order;
    for (long row = 0; row < list->GetItemCount(); ++row)
        order.push_back(static_cast<long>(list->GetItemData(row)));
    return order;
}

// Sends the header click through the list's event handler, so the dialog's own handler does the
// sorting. ProcessEvent returns after the handlers have run, and the new order can be read at
// once.
void ClickColumn(wxListCtrl* list, int column) {
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = column;
    list->GetEventHandler()->ProcessEvent(event);
}

// Makes `rows` the whole selection and then reports an activation, as a double click would. The
// event's item is the first of `rows` as given, or -1 when there are none, while the selection
// itself keeps no order: {2, 0} and {0, 2} select the same rows and differ just in the item
// activated.
void Activate(wxListCtrl* list, const std::vector<long>& rows) {
    // The old selection has to go first, or rows left selected by an earlier call would be changed
    // along with the new ones.
    for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    event.SetEventObject(list);
    event.m_itemIndex = rows.empty() ? -1 : rows.front();
    list->GetEventHandler()->ProcessEvent(event);
}

// Keeps a vault description in vault_ that a test may alter before it calls Open(). The defaults
// describe a file share owned by the token's user, with Staff as manager and Art as reader, so the
// dialog offers its General, Group Sharing and Access History pages.
class VaultPropertiesTest : public TokenClientTest {
protected:
    // The base set-up comes first, then the group list is stored on the token, and the token is
    // plugged in last, so that the client meets a token that already has its groups.
    void SetUp() override {
        TokenClientTest::SetUp();
        SetUpUserToken();
        GroupList groups;
        groups.valid = 1;
        groups.groups = {{kStaff, "Staff", 1}, {kEveryoneGroupId, "Everyone", 1}, {kArt, "Art & Music", 1}};
        user_.SetDataObject(kTagFirstGroupList, EncodeGroupList(groups));
        PlugUserToken();
        vault_.name = "Reports";
        vault_.description = "Term reports";
        vault_.key_mode = 1;
        // 1,048,576 bytes in all with 262,144 free, which leaves 786,432 in use; UsedAndFreeSpace
        // relies on these figures.
        vault_.capacity = 1 << 20;
        vault_.free_space = 1 << 18;
        AddHolder(vault_.members, kUser, 3);  // the owner
        AddHolder(vault_.members, kStaff, 3);
        AddHolder(vault_.members, kArt, 1);
    }

    // Opens the vault as configured in vault_; false when it did not open.
    bool Open() {
        client_->vaultClient.Logout();  // opened afresh, as configured now
        // The server gets the vault as vault_ describes it at this moment, so a test changes
        // vault_ before it calls Open().
        items_.AddVault(kVault, vault_);
        return client_->ProcessVaultLink(Link("/" + FormatVaultId(kVault))) == 0;
    }

    // The configuration the next Open() hands to the server. Changes the dialog saves are looked
    // up through items_ or the client, not here.
    Testkit::VaultServerItems::Vault vault_;

    // The 4D requests sent so far: name (absent: "-") and description.
    std::vector<std::pair<std::string, std::string>> NameSaves() {
        std::vector<std::pair<std::string, std::string>> saves;
        for (const auto& request : server_.Requests()) {
            // Other commands have their own content, in which tags 4 and 5 need not mean a name
            // and a description.
            if (request.command != 0x4D) continue;
            TlvReader reader(request.content, false);
            std::string name = "-", description = "-";
            if (reader.Find(0x04)) name = reader.GetString();
            // Starts again at the front of the content, so that the description is found whichever
            // of the two fields comes first.
            reader.Open(request.content.data(), request.content.size());
            if (reader.Find(0x05)) description = reader.GetString();
            saves.emplace_back(name, description);
        }
        return saves;
    }
};

// The tab asked for names a kind of page, not a position. Tab 2 is the history and ends up at
// index 1 when the group page is absent. A tab whose page is absent, or one beyond the pages such
// as 7, falls back to the general page at index 0.
TEST_F(VaultPropertiesTest, PagesTitleAndFieldsByKindAndRights) {
    struct Case {
        const char* what;
        uint8_t keyMode;
        bool refuseWrites, historyRefused;
        int tab;
        std::string title;
        std::vector<std::string> pages;
        int selected;
    } cases[] = {
        {"file share, manager",
         1,
         false,
         false,
         1,
         "File Share Properties",
         {"General", "Group Sharing", "Access History"},
         1},
        {"keyless vault", 2, false, false, 1, "Encrypted Vault Properties", {"General", "Access History"}, 0},
        {"not a manager", 1, true, false, 2, "File Share Properties", {"General", "Access History"}, 1},
        {"no history", 1, false, true, 2, "File Share Properties", {"General", "Group Sharing"}, 0},
        {"a tab beyond the pages",
         1,
         false,
         false,
         7,
         "File Share Properties",
         {"General", "Group Sharing", "Access History"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vault_.key_mode = c.keyMode;
        vault_.refuse_writes = c.refuseWrites;
        // Set in every round, to 0 when the history is allowed, because a refusal would otherwise
        // carry over into the next case.
        items_.SetAccessSessionsStatus(c.historyRefused ? kErrorAccessDenied : 0);
        ASSERT_TRUE(Open());
        wxZrProperties dialog(nullptr, *client_, c.tab);
        EXPECT_EQ(dialog.loadStatus, 0);
        EXPECT_EQ(dialog.GetTitle().utf8_string(), c.title);
        EXPECT_EQ(PageTitles(dialog.notebook), c.pages);
        EXPECT_EQ(dialog.notebook->GetSelection(), c.selected);
        EXPECT_EQ(dialog.nameText->IsEnabled(), !c.refuseWrites);
        EXPECT_EQ(dialog.descriptionText->IsEnabled(), !c.refuseWrites);
        // Filling the text fields while loading must not count as an edit; otherwise Apply would
        // be enabled and `modified` set before the user typed anything.
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        EXPECT_EQ(dialog.nameText->GetValue(), "Reports");
        EXPECT_FALSE(dialog.modified);
    }
}

TEST_F(VaultPropertiesTest, GeneralFigures) {
    // Larger than 32 bits can hold, so a capacity cut short on the way would show. 5,000,000,000 /
    // 2^30 is about 4.66, shown as 4.7 GB.
    vault_.capacity = 5'000'000'000;
    vault_.free_space = 0;
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 0);
    // kVault is 2^40 + 0x3C. Its high half is 0x100, written without leading zeros, and its low
    // half is padded to eight digits: "100" followed by "0000003C".
    EXPECT_EQ(dialog.identifierValue->GetLabel(), "1000000003C");
    EXPECT_EQ(dialog.capacityBytesValue->GetLabel(), "5,000,000,000  bytes");
    EXPECT_EQ(dialog.capacitySizeValue->GetLabel(), "4.7 GB");
    // A free space of 0 is treated as unknown, not as a full vault. The used space is worked out
    // from it, so both lines read "N/A" and their size labels stay empty.
    EXPECT_EQ(dialog.usedBytesValue->GetLabel(), "N/A");
    EXPECT_EQ(dialog.usedSizeValue->GetLabel(), "");
    EXPECT_EQ(dialog.freeBytesValue->GetLabel(), "N/A");
    EXPECT_EQ(dialog.freeSizeValue->GetLabel(), "");
    // The steps run while the dialog is shown modally, and the last one has to close it, or
    // RunModal would not return.
    Guikit::RunModal(dialog, [&] {
        PictureIfAsked(&dialog, "vault_properties_general");
        dialog.notebook->SetSelection(1);
        PictureIfAsked(&dialog, "vault_properties_groups");
        dialog.notebook->SetSelection(2);
        PictureIfAsked(&dialog, "vault_properties_history");
        Guikit::Click(dialog.okButton);
    });

    // A high half of 0 keeps eight digits after it.
    EXPECT_EQ(VaultIdentifierText(0x2A), L"00000002A");
    // With all 64 bits in use the text has sixteen digits, so neither half may be truncated or
    // lose a digit.
    EXPECT_EQ(VaultIdentifierText(0xABCDEF0123456789), L"ABCDEF0123456789");
}

// 1,048,576 - 262,144 = 786,432 bytes used, which is 768 x 1024; the free 262,144 bytes are 256 x
// 1024.
TEST_F(VaultPropertiesTest, UsedAndFreeSpace) {
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 0);
    EXPECT_EQ(dialog.usedBytesValue->GetLabel(), "786,432  bytes");
    EXPECT_EQ(dialog.usedSizeValue->GetLabel(), "768 KB");
    EXPECT_EQ(dialog.freeBytesValue->GetLabel(), "262,144  bytes");
    EXPECT_EQ(dialog.freeSizeValue->GetLabel(), "256 KB");
}

TEST_F(VaultPropertiesTest, OkWithoutEditsCancelsAndLoadFailureIsLeftForTheCaller) {
    ASSERT_TRUE(Open());
    {
        wxZrProperties dialog(nullptr, *client_, 0);
        // With nothing to save, OK reports wxID_CANCEL, so the caller can take wxID_OK to mean
        // that the vault was changed.
        EXPECT_EQ(Guikit::RunModal(dialog, [&] { Guikit::Click(dialog.okButton); }), wxID_CANCEL);
    }
    // Opening the dialog sends one 4D request with neither a name nor a description, which asks
    // whether the token may manage the vault without altering it. NameSaves() counts that probe
    // too, so it is the first entry wherever saves are checked.
    EXPECT_TRUE(NameSaves().size() == 1 &&
                NameSaves()[0] == std::make_pair(std::string("-"), std::string("-")))
        << "only the probe of the right to manage";
    // Replaced once the vault is open, so the refusal meets the dialog's loading and not Open().
    // The constructor still completes and leaves the status in loadStatus; showing an error or
    // giving up is up to the caller.
    server_.SetHandler(0x4C, [](const Testkit::VaultTestServer::Request&) {
        Testkit::VaultTestServer::Reply reply;
        reply.status = kErrorAccessDenied;
        return reply;
    });
    wxZrProperties dialog(nullptr, *client_, 0);
    EXPECT_EQ(dialog.loadStatus, kErrorAccessDenied);
}

TEST_F(VaultPropertiesTest, NameChecksAndSaves) {
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 0);
    struct Refused {
        const char* name;
        std::string message;
    } refused[] = {
        {"", "Please enter a valid vault name to continue."},
        {"Q1: Reports",
         "A vault name cannot contain any of the following characters:\n\t\\ / : * ? \" < > |"},
        {"a|b", "A vault name cannot contain any of the following characters:\n\t\\ / : * ? \" < > |"},
    };
    const int result = Guikit::RunModal(dialog, [&] {
        for (const Refused& r : refused) {
            dialog.nameText->SetValue(wxString::FromUTF8(r.name));
            // The answer has to be queued before the click, because the message box is raised and
            // answered while Click is running.
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.okButton);
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(box.message.utf8_string(), r.message) << r.name;
            EXPECT_EQ(box.caption, "Invalid Vault Name");
            EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
            EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
        }
        // A name typed and changed back goes as "no change", with the description.
        dialog.nameText->SetValue("Reports 2");
        dialog.nameText->SetValue("Reports");
        // The name is back at its loaded value, so the save should carry the description and leave
        // the name out, which NameSaves() reports as "-".
        dialog.descriptionText->SetValue("All term reports");
        Guikit::Click(dialog.applyButton);
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        // Renamed, saved, then renamed back to the first name: both saved.
        dialog.nameText->SetValue("Q1");
        // A successful save makes "Q1" the name that later edits are compared with. If the dialog
        // went on comparing with the name it loaded, the return to "Reports" below would look like
        // no change and be dropped.
        Guikit::Click(dialog.applyButton);
        EXPECT_EQ(items_.GetVault(kVault).name, "Q1");
        dialog.nameText->SetValue("Reports");
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    const auto saves = NameSaves();
    ASSERT_EQ(saves.size(), 4u);  // the probe and three saves
    EXPECT_EQ(saves[1], std::make_pair(std::string("-"), std::string("All term reports")));
    // The description is sent again although it was not edited since the last save; just the name
    // is left out when unchanged.
    EXPECT_EQ(saves[2], std::make_pair(std::string("Q1"), std::string("All term reports")));
    EXPECT_EQ(saves[3], std::make_pair(std::string("Reports"), std::string("All term reports")));
    EXPECT_EQ(items_.GetVault(kVault).name, "Reports");
}

TEST_F(VaultPropertiesTest, GroupRowsAndLevelCycle) {
    AddHolder(vault_.members, kStranger, 2);
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 1);
    wxListCtrl* list = dialog.groupList;
    // Three groups from the token and one unknown holder. The owner is a member of the vault too
    // but has no row, being shown through the ownership box. The check must stop the test on
    // failure, since the rows are indexed below.
    ASSERT_EQ(list->GetItemCount(), 4);
    // The token's groups in its order (named groups sorted by name), then the stranger.
    const std::vector<std::pair<std::string, std::string>> rows = {{"Art & Music", "Read-Only"},
                                                                   {"Everyone", "None"},
                                                                   {"Staff", "Manager"},
                                                                   {FormatTokenId(kStranger), "Read/Write"}};
    for (long row = 0; row < 4; ++row) {
        EXPECT_EQ(Text(list, row, 0), rows[row].first);
        EXPECT_EQ(Text(list, row, 1), rows[row].second);
    }
    // The user already owns the vault, so the box is ticked and locked: ownership can be taken
    // here but not given up.
    EXPECT_TRUE(dialog.isOwner);
    EXPECT_TRUE(dialog.takeOwnershipCheck->IsChecked());
    EXPECT_FALSE(dialog.takeOwnershipCheck->IsEnabled());

    Guikit::RunModal(dialog, [&] {
        // No: every row stays, nothing changes.
        Guikit::ScriptMessageBoxes({wxNO});
        // The question covers the whole change. Although neither selected row is the stranger's,
        // any change of access rewrites the list and would drop the holder the token does not
        // know.
        Activate(list, {0, 2});
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Removing Unknown Groups");
        EXPECT_EQ(list->GetItemCount(), 4);
        EXPECT_FALSE(dialog.accessChanged);
        // Yes: the stranger goes; the first selected row's level (1) gives
        // the next one, 2, to both rows (levels 1 and 3).
        Guikit::ScriptMessageBoxes({wxYES});
        Activate(list, {2, 0});
        EXPECT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(Text(list, 0, 1), "Read/Write");
        EXPECT_EQ(Text(list, 2, 1), "Read/Write");
        EXPECT_TRUE(dialog.accessChanged);
        // No further question is expected: Everyone still has no access, and the owner stays the
        // same.
        Guikit::Click(dialog.okButton);
    });
    // Saved: the owner, then the groups with access; the stranger is gone.
    std::vector<MemberEntryBytes> holders;
    TokenId owner;
    // Read back from the server, not from the dialog, so this shows what was really stored. The
    // owner is returned apart from the other holders.
    ASSERT_EQ(client_->vaultClient.GetVaultAccessList(holders, &owner), 0);
    EXPECT_EQ(owner, kUser);
    // Everyone is at "None" and is therefore left out instead of being stored with level 0. The
    // groups come in the order of the rows, Art before Staff, though SetUp added them the other
    // way round.
    EXPECT_EQ(holders, (std::vector<MemberEntryBytes>{{kArt, 2}, {kStaff, 2}}));
}

TEST_F(VaultPropertiesTest, UnknownHoldersAskedBeforeAnOwnershipOnlySave) {
    // The default members start with the user, and the first entry is the owner, so the list is
    // built anew with someone else in front.
    vault_.members.clear();
    AddHolder(vault_.members, kOtherOwner, 3);
    AddHolder(vault_.members, kStranger, 2);
    AddHolder(vault_.members, kStaff, 1);
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 1);
    EXPECT_FALSE(dialog.isOwner);
    EXPECT_TRUE(dialog.takeOwnershipCheck->IsEnabled());
    Guikit::RunModal(dialog, [&] {
        dialog.takeOwnershipCheck->SetValue(true);
        // SetValue changes the box without sending an event, so the event is fired by hand to let
        // the dialog notice the change.
        Guikit::Fire(dialog.takeOwnershipCheck, wxEVT_CHECKBOX);
        // The stranger would be dropped: asked first; No keeps everything.
        Guikit::ScriptMessageBoxes({wxNO});
        // Called directly, since a click on OK would hide the status: cancelling by the user is
        // told apart from a failure by kCancelledByUser.
        EXPECT_EQ(dialog.ApplyChanges(), kCancelledByUser);
        // The three groups of the token and the stranger, so a No has removed no row.
        EXPECT_EQ(dialog.groupList->GetItemCount(), 4);
        // Yes to the stranger, No to the ownership: nothing is written.
        Guikit::ScriptMessageBoxes({wxYES, wxNO});
        // Two questions come in a fixed order, unknown holders first and then ownership. Agreeing
        // to the first does not commit anything while the second can still stop the save.
        EXPECT_EQ(dialog.ApplyChanges(), kCancelledByUser);
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Changing Vault Ownership");
        // Yes to the ownership.
        Guikit::ScriptMessageBoxes({wxYES});
        // One answer is enough this time: the Yes to dropping the stranger was given in the round
        // before and is not asked for again.
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    std::vector<MemberEntryBytes> holders;
    TokenId owner;
    ASSERT_EQ(client_->vaultClient.GetVaultAccessList(holders, &owner), 0);
    EXPECT_EQ(owner, kUser);
    // Staff keeps its level 1, although no group row was edited. The former owner is not kept as
    // an ordinary holder, and the stranger is gone.
    EXPECT_EQ(holders, (std::vector<MemberEntryBytes>{{kStaff, 1}}));
}

TEST_F(VaultPropertiesTest, EveryoneQuestionAndUnreadHolders) {
    ASSERT_TRUE(Open());
    {
        wxZrProperties dialog(nullptr, *client_, 1);
        Guikit::RunModal(dialog, [&] {
            Activate(dialog.groupList, {1});  // Everyone: None -> Read-Only
            // The question comes at saving, not when the level is changed: the activation above
            // raises no box, and the answer is queued after it.
            Guikit::ScriptMessageBoxes({wxNO});
            Guikit::Click(dialog.okButton);
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(box.caption, "Giving Everyone Access");
            EXPECT_EQ(box.style, wxYES_NO | wxICON_EXCLAMATION);
            // A No returns the user to the dialog with the edits in place, so it takes Cancel to
            // leave.
            EXPECT_TRUE(dialog.IsModal());
            Guikit::Click(dialog.cancelButton);
        });
    }
    std::vector<MemberEntryBytes> holders;
    ASSERT_EQ(client_->vaultClient.GetVaultAccessList(holders, nullptr), 0);
    // Staff and Art from SetUp; Everyone would have been the third.
    EXPECT_EQ(holders.size(), 2u) << "nothing written";

    // Holders that cannot be read: an empty list would strip every group.
    server_.SetHandler(0x45, [](const Testkit::VaultTestServer::Request&) {
        // The reply carries a status and no holders. It is installed after the check above, which
        // still needs to read the list.
        Testkit::VaultTestServer::Reply reply;
        reply.status = kErrorAccessDenied;
        return reply;
    });
    wxZrProperties dialog(nullptr, *client_, 1);
    EXPECT_EQ(dialog.groupList->GetItemCount(), 0);
    // Taken after the dialog has loaded, so that the loop at the end looks just at requests caused
    // by the attempt to save.
    const size_t requests = server_.Requests().size();
    Guikit::RunModal(dialog, [&] {
        dialog.takeOwnershipCheck->SetValue(true);
        Guikit::Fire(dialog.takeOwnershipCheck, wxEVT_CHECKBOX);
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Group Access Not Saved");
        Guikit::Click(dialog.cancelButton);
    });
    // 0x46 is the request that writes the access list. Even taking ownership must not send it,
    // because the list it would carry is empty and the groups' access would be lost.
    for (size_t n = requests; n < server_.Requests().size(); ++n)
        EXPECT_NE(server_.Requests()[n].command, 0x46);
}

// Adds three past sessions to the vault, chosen so that sorting by different columns gives
// different orders and two of them share a connection time.
class AccessHistoryTest : public VaultPropertiesTest {
protected:
    void SetUp() override {
        VaultPropertiesTest::SetUp();
        using Record = Testkit::VaultServerItems::AccessRecord;
        // Record 0 is the oldest and records 1 and 2 tie, so the time order also shows how equal
        // keys are placed. The addresses tell a comparison as text from one by number: ".10" comes
        // before ".2" only as text.
        items_.SetAccessRecords({
            Record{1700000000, 11, ParseTokenId("12-00-00-00-03"), "10.0.0.2", '2', "Ben", "", 0, "7.13.12"},
            Record{1700000500, 12, ParseTokenId("12-00-00-00-01"), "10.0.0.10", '0', "Ann", "", 0, ""},
            Record{1700000500, 13, ParseTokenId("12-00-00-00-02"), "192.0.2.1", '1', "Cy", "", 0, ""},
        });
        // Record times shown in a known zone.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(AccessHistoryTest, ColumnClicksSortAndReverse) {
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 2);
    wxListCtrl* list = dialog.historyList;
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(Text(list, 0, 0), "Blocked");
    EXPECT_EQ(Text(list, 0, 1), "Ann");
    // 1700000500 is 22:21:40 UTC on 14 November 2023. The text depends on the time zone fixed in
    // SetUp.
    EXPECT_EQ(Text(list, 0, 2), "11/14/2023 10:21 PM");
    struct Click {
        int column;
        std::vector<long> order;
    } clicks[] = {
        {-1, {1, 2, 0}},                  // filled newest first, equal times in server order
        {2, {0, 2, 1}},                   // the time column again: reversed
        {0, {0, 2, 1}},                   // privilege keeps the reversed direction
        {0, {1, 2, 0}},  {1, {1, 0, 2}},  // token name, ascending
        {3, {1, 2, 0}},                   // token identifier
        {4, {1, 0, 2}},                   // address: "10.0.0.10" before "10.0.0.2"
        {4, {2, 0, 1}},
    };
    // The clicks form one sequence, each starting from the order and direction the one before
    // left. A click on the column already sorted by flips the direction; a click on another column
    // keeps it. Privilege ascending is {1, 2, 0}, for example, but its first click gives {0, 2, 1}
    // because the direction was reversed just before.
    for (const Click& click : clicks) {
        // A column of -1 means no click, to check the order the dialog opens with.
        if (click.column >= 0) ClickColumn(list, click.column);
        EXPECT_EQ(RowOrder(list), click.order) << "column " << click.column;
    }
}

TEST_F(AccessHistoryTest, SessionHistoryWithAMoveAndARefusedLog) {
    items_.SetTimedSessionActions({{1, "\\Docs\\plan.txt", 1700000100},
                                   {6, "\\Docs\\old.txt", 1700000200},
                                   {8, "/Archive/old.txt", 1700000200},
                                   {3, "C:\\a.txt", 1700000200}});
    ASSERT_TRUE(Open());
    wxZrProperties dialog(nullptr, *client_, 2);
    Guikit::RunModal(dialog, [&] {
        dialog.nameText->SetValue("Renamed");
        // Registered before the activation, because opening the session history blocks until that
        // dialog closes; the steps inside run while it is open.
        Guikit::OnNextModal([&](wxDialog& shown) {
            // A cast to a reference throws if another kind of dialog appears, so a wrong window
            // cannot pass for the history.
            auto& history = dynamic_cast<wxZrSessHistory&>(shown);
            EXPECT_EQ(history.GetTitle(), "Encrypted Vault Session History");
            EXPECT_EQ(history.vaultValue->GetLabel(), "Renamed") << "the name as typed";
            EXPECT_EQ(history.tokenUsedValue->GetLabel(), "Ben");
            EXPECT_EQ(history.privilegeValue->GetLabel(), "Write");
            EXPECT_EQ(history.clientVersionValue->GetLabel(), "7.13.12");
            EXPECT_EQ(history.tokenIdValue->GetLabel(), "12-00-00-00-03");
            wxListCtrl* actions = history.actionList;
            ASSERT_TRUE(actions->IsShown());
            ASSERT_EQ(actions->GetItemCount(), 4);
            EXPECT_EQ(Text(actions, 1, 0), "Moved");
            EXPECT_EQ(Text(actions, 1, 1), "old.txt");
            EXPECT_EQ(Text(actions, 1, 3), "\\Docs");
            EXPECT_EQ(Text(actions, 2, 0), "To");
            EXPECT_EQ(Text(actions, 2, 3), "/Archive");
            // The folder of a file at a volume's root keeps its backslash, as "C:" alone would not
            // name the root.
            EXPECT_EQ(Text(actions, 3, 3), "C:\\");
            PictureIfAsked(&history, "session_history");
            // The time column first: reversed, the "To" line still after its move.
            ClickColumn(actions, 2);
            // Times run 100, 200, 200, 200 past the base. Reversed, row 3 leads its equals, rows 1
            // and 2 stay together as a move and its target, and the oldest row 0 is last.
            EXPECT_EQ(RowOrder(actions), (std::vector<long>{3, 1, 2, 0}));
            // By action; then file name keeps that direction.
            ClickColumn(actions, 0);
            // The direction is still descending, so "Moved" leads and "Created" ends. The "To"
            // line takes the place of its move instead of sorting by its own text, which would put
            // it first.
            EXPECT_EQ(RowOrder(actions), (std::vector<long>{1, 2, 3, 0}));
            ClickColumn(actions, 1);
            // Descending by name: "plan.txt", then the two "old.txt" rows with the move first,
            // then "a.txt".
            EXPECT_EQ(RowOrder(actions), (std::vector<long>{0, 1, 2, 3}));
            Guikit::Click(history.closeButton);
        });
        dialog.historyList->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // Ben's session
        // The list opens newest first, so the selected row 2 holds record 0, the oldest session.
        Guikit::Fire(dialog.historyList, wxEVT_LIST_ITEM_ACTIVATED);
        // The name field was edited above, so Cancel is used to leave without saving "Renamed".
        Guikit::Click(dialog.cancelButton);
    });

    // A log the server refuses: the details alone, no box.
    items_.SetSessionActionsStatus(kErrorAccessDenied);
    // The session dialog can be built straight from a record, without the properties dialog. A
    // token name is enough here because the log is refused whatever the session.
    VaultAccessRecord record;
    record.token_name = "Ann";
    wxZrSessHistory refused(nullptr, *client_, record);
    EXPECT_FALSE(refused.actionList->IsShown());
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(Guikit::RunModal(refused,
                               [&] {
                                   PictureIfAsked(&refused, "session_history_refused");
                                   // At least 520 x 186 (GTK's fonts may need more) and no
                                   // room left for the list, as shown on screen.
                                   const wxSize size = refused.GetClientSize();
                                   EXPECT_GE(size.x, 520);
                                   EXPECT_GE(size.y, 186);
                                   EXPECT_LT(size.y, 300);
                                   // The dialog has to answer Escape as it does Close, which ends
                                   // RunModal with wxID_CANCEL.
                                   Guikit::PressEscape(&refused);
                               }),
              wxID_CANCEL);
}

}  // namespace
}  // namespace Varnock
