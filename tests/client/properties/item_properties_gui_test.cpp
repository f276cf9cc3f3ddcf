// The item properties dialog against the test server: pages by item type and
// listing flag, the access history's session step, group toggles that are
// refused, duplicates, the duplicate selector, and the changes queued for
// each chosen duplicate.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include "client/properties/duplicate_select_dialog.h"
#include "client/properties/item_properties_dialog.h"
#include "client/master/lock_personalize_dialog.h"
#include "client/properties/session_history_dialog.h"
#include "client/properties/vault_properties_dialog.h"
#include "tests/client/client_fixture.h"
#include "tests/client/master_fixture.h"
#include "token/master/management_info.h"
#include "vault/items/item_ids.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// The ids are chosen for the number tests below. The group ids in the fixture count up from
// kMasterItem's last byte, while the two duplicates differ only in their last byte, so a saved
// policy's target shows which of them it was written for.
const TokenId kMasterItem = ParseTokenId("81-00-00-30-00");
const TokenId kDuplicateA = ParseTokenId("12-00-00-00-31");
const TokenId kDuplicateB = ParseTokenId("12-00-00-00-32");

// Builds a member entry as the dialog takes it and sends it back: the five id bytes first, then
// the blocked flag in byte 5. For kDuplicateB blocked this gives 12 00 00 00 32 01. The braces
// zero the entry, so bytes past the flag hold nothing stray.
ItemId Member(const TokenId& id, bool blocked) {
    ItemId member{};
    std::copy(id.bytes.begin(), id.bytes.end(), member.begin());
    member[5] = blocked ? 1 : 0;
    return member;
}

// Reads the titles in tab order, so comparing the result with a list checks which pages exist and
// also their order.
std::vector<std::string> PageTitles(wxNotebook* notebook) {
    std::vector<std::string> titles;
    for (size_t p = 0; p < notebook->GetPageCount(); ++p)
        titles.push_back(notebook->GetPageText(p).utf8_string());
    return titles;
}

// Sets only the type, the id as text and the name. A test that needs duplicates must fill
// member_ids itself, since they stay empty here.
VaultItem Item(int32_t type, const TokenId& id, const std::string& name) {
    VaultItem item;
    item.item_type = type;
    item.id_text = FormatTokenId(id);
    item.name = name;
    return item;
}

VaultItem GroupItem(const TokenId& id, const std::string& name) {
    return Item(kItemTokenGroup, id, name);
}

// Toggles a row of the group list as the list reports a click on its box.
void Toggle(wxCheckListBox* list, unsigned row) {
    // Check() changes the box without sending an event, so the event is built by hand. The box is
    // flipped first because a real click has already changed it when the handler runs, and a
    // handler that refuses the change must have something to put back.
    list->Check(row, !list->IsChecked(row));
    wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(static_cast<int>(row));
    list->GetEventHandler()->ProcessEvent(event);
}

// Shared setup for the dialog tests: a plugged and associated user token with four groups, three
// token ids the server knows, and an open session. Derived fixtures change the token's management
// info through Management() and inherit the rest.
class ItemPropertiesTest : public TokenClientTest {
protected:
    // The order matters. The token's management info and group list are written before it is
    // plugged in, and the ids are made known before the link starts the session. The time zone is
    // pinned to UTC so that times shown in the history do not depend on the machine running the
    // test.
    void SetUp() override {
        TokenClientTest::SetUp();
        SetUpTokenWithGroups(Management());
        PlugUserToken();
        AssociateUserToken();
        for (const TokenId& id : {kMasterItem, kDuplicateA, kDuplicateB}) items_.AddKnownId(id);
        ASSERT_EQ(client_->ProcessVaultLink(Link("")), 0);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Called from SetUp(), not from a constructor, so an override in a derived fixture takes
    // effect before the token is plugged in.
    virtual ManagementInfo Management() const { return ManagementInfo{}; }

    // The connected token's groups: Everyone, two it created as a Master
    // of kMasterItem (keys k + 1 and k + 63), one just beyond (k + 64).
    void SetUpTokenWithGroups(const ManagementInfo& management) {
        // The user token is set up first, then its group list object is written. The last id bytes
        // 01, 3F and 40 are 1, 63 and 64 in decimal, which puts two groups at the ends of the
        // Master's own range and one directly past it.
        SetUpUserToken(management);
        GroupList groups;
        groups.valid = 1;
        groups.groups = {{kEveryoneGroupId, "Everyone", 1},
                         {ParseTokenId("81-00-00-30-01"), "Class 1", 1},
                         {ParseTokenId("81-00-00-30-3F"), "Class 63", 1},
                         {ParseTokenId("81-00-00-30-40"), "Class 64", 1}};
        user_.SetDataObject(kTagFirstGroupList, EncodeGroupList(groups));
    }

    // The saves of a token's item, and the policies queued with them, in order.
    std::vector<Testkit::VaultServerItems::Save> TokenSaves() {
        // Tells saves for tokens apart by their five-byte id. A queued policy is saved under its
        // member's token id too, so it passes the filter along with the item, and the order of
        // arrival is kept. Items saved under ids of another length are left out.
        std::vector<Testkit::VaultServerItems::Save> saves;
        for (const auto& save : items_.Saves())
            if (save.id.size() == 5) saves.push_back(save);
        return saves;
    }
    // Takes the policy out of element 0x08 of a save and decodes it with the client's own token.
    // The at() calls throw when the save carries no policy, so a test that picks the wrong save
    // fails here and does not go on with an empty policy.
    ManagementPolicy PolicyOf(const Testkit::VaultServerItems::Save& save) {
        ManagementPolicy policy;
        TokenVaultAccess access(client_->token);
        EXPECT_EQ(DecodePolicyData(access, save.elements.at(0x08).at(0), policy, true), 0);
        return policy;
    }
    std::vector<Testkit::VaultServerItems::Save> saves_;
};

// Each case builds a dialog for the same id and name and varies the type, the manageable flag and
// the server's answer about access sessions. A refused history removes the Access History page and
// also disables the description field, although the token stays manageable. Groups have no
// Duplicates or Management page even with the flag set.
TEST_F(ItemPropertiesTest, PagesByTypeAndFlag) {
    struct Case {
        const char* what;
        int32_t type;
        bool manageable, historyRefused;
        std::string title;
        std::vector<std::string> pages;
        bool descriptionEnabled, emailShown, blockShown;
    } cases[] = {
        {"managed token",
         kItemToken,
         true,
         false,
         "USB security token Properties",
         {"General", "Management", "Duplicates", "Access History"},
         true,
         true,
         true},
        {"token not manageable",
         kItemToken,
         false,
         false,
         "USB security token Properties",
         {"General", "Duplicates", "Access History"},
         true,
         true,
         true},
        {"token without history",
         kItemToken,
         true,
         true,
         "USB security token Properties",
         {"General", "Management", "Duplicates"},
         false,
         true,
         true},
        {"token group",
         kItemTokenGroup,
         true,
         false,
         "USB token Group Properties",
         {"General", "Access History"},
         true,
         false,
         true},
        {"software group",
         kItemBrandGroup,
         true,
         false,
         "Varnock Software Group Properties",
         {"General"},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the dialog is built: the pages are compared before it is run, so the
        // constructor has to have met the refusal already. Setting 0 in the other cases clears
        // what an earlier case left behind.
        items_.SetAccessSessionsStatus(c.historyRefused ? kErrorAccessDenied : 0);
        const std::vector<VaultItem> listed;
        wxItProperties dialog(nullptr, Item(c.type, kMasterItem, "Room 7 - Ann"), *client_, 3, &listed,
                              c.manageable);
        EXPECT_EQ(dialog.GetTitle().utf8_string(), c.title);
        EXPECT_EQ(PageTitles(dialog.notebook), c.pages);
        EXPECT_EQ(dialog.descriptionText->IsEnabled(), c.descriptionEnabled);
        // Enabled and shown are separate states here. For the group types the field is hidden yet
        // still enabled, so a test of IsEnabled() alone would not notice that it is gone.
        EXPECT_TRUE(dialog.emailText->IsEnabled()) << "contact fields stay enabled";
        EXPECT_EQ(dialog.emailText->IsShown(), c.emailShown);
        EXPECT_EQ(dialog.blockCheck->IsShown(), c.blockShown);
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        EXPECT_FALSE(dialog.modified);
        EXPECT_EQ(dialog.descriptionText->GetValue(), "Room 7 - Ann");
        if (c.type == kItemBrandGroup) {
            // The label may be broken into lines to fit the dialog, so line breaks are turned back
            // into spaces before the sentence is searched for.
            wxString notice = dialog.blockNotice->GetLabel();
            notice.Replace("\n", " ");
            EXPECT_NE(notice.Find("Software groups are managed at https://groups.test.invalid."), wxNOT_FOUND)
                << notice;
            EXPECT_EQ(dialog.descriptionLabel->GetLabel(), "Group Name:");
        }
        // Only the managed token has four pages. Its policy starts with the part of the name after
        // the dash: "Room 7 - Ann" gives "Ann", while the description field above shows the whole
        // name.
        if (c.pages.size() == 4) {
            EXPECT_EQ(dialog.policy.request.description, "Ann");
        }
        // Visiting each page must not count as an edit. OK on an unchanged dialog therefore ends
        // with wxID_CANCEL, which tells the caller that nothing was saved.
        EXPECT_EQ(Guikit::RunModal(dialog,
                                   [&] {
                                       for (size_t p = 0; p < dialog.notebook->GetPageCount(); ++p) {
                                           dialog.notebook->SetSelection(p);
                                           MasterTests::PictureIfAsked(
                                               &dialog, "item_" + std::to_string(c.type) + "_" + c.pages[p]);
                                       }
                                       Guikit::Click(dialog.okButton);
                                   }),
                  wxID_CANCEL);
    }
}

// Covers both ends of the range a Master may not leave: k + 1 and k + 63 are refused, k + 64 is
// accepted. The refused cases come first because groupsChanged stays set after the first accepted
// toggle, and the checks that it is still false would fail after that.
TEST_F(ItemPropertiesTest, RefusedGroupTogglesComeBackWithoutAChange) {
    // The ampersand is there on purpose: wxWidgets treats it as a mnemonic marker in many labels,
    // and the list must show it as part of the name.
    std::vector<VaultItem> listed = {GroupItem(ParseTokenId("81-00-00-30-00"), "Own & key")};
    wxItProperties dialog(nullptr, Item(kItemToken, kMasterItem, "Master"), *client_, 1, &listed, true);
    wxCheckListBox* list = dialog.groupsCheckList;
    // The token's groups by name, then the listed group it lacks.
    ASSERT_EQ(list->GetCount(), 5u);
    EXPECT_EQ(list->GetString(4), "Own & key") << "shown unchanged";
    EXPECT_TRUE(list->IsChecked(4));
    struct Case {
        std::string name;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Everyone", "The Everyone group cannot be removed from this token."},
        {"Class 1", "This group was created by this Master and cannot be removed."},
        {"Class 63", "This group was created by this Master and cannot be removed."},
        {"Class 64", nullptr},
        {"Own & key", nullptr},
    };
    Guikit::RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int row = list->FindString(c.name);
            ASSERT_NE(row, wxNOT_FOUND);
            const bool wasChecked = list->IsChecked(static_cast<unsigned>(row));
            // The answer is scripted before the toggle because the refusal opens a message box
            // that has to be closed for the test to go on. Accepted rows script none, as no box is
            // expected.
            if (c.message != nullptr) Guikit::ScriptMessageBoxes({wxOK});
            Toggle(list, static_cast<unsigned>(row));
            // Gives pending events time to run, so the box state is read after a refusal has put
            // the check mark back.
            PumpFor(30);
            if (c.message != nullptr) {
                EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, c.message);
                EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Cannot Remove Group");
                EXPECT_TRUE(list->IsChecked(static_cast<unsigned>(row))) << "checked again";
                EXPECT_FALSE(dialog.managementChanged);
                EXPECT_FALSE(dialog.groupsChanged);
            } else {
                EXPECT_NE(list->IsChecked(static_cast<unsigned>(row)), wasChecked);
                EXPECT_TRUE(dialog.groupsChanged);
            }
        }
        Guikit::Click(dialog.cancelButton);
    });
}

// One activation acts on all selected rows together. Row 0 starts active and row 1 blocked, and
// both end blocked; flipping each row by itself would have made row 1 active. Row 2 is not
// selected and keeps its state.
TEST_F(ItemPropertiesTest, DuplicatesToggledTogetherAndSaved) {
    VaultItem item = Item(kItemToken, kDuplicateA, "Ann");
    // The three members start as active, blocked, active, so the selection made below is a mixed
    // one.
    item.member_ids = {Member(kDuplicateA, false), Member(kDuplicateB, true), Member(kMasterItem, false)};
    const std::vector<VaultItem> listed;
    wxItProperties dialog(nullptr, item, *client_, 2, &listed, false);
    wxListCtrl* list = dialog.duplicatesList;
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 0), "12-00-00-00-32");
    EXPECT_EQ(list->GetItemText(1, 1), "Blocked");
    const int result = Guikit::RunModal(dialog, [&] {
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Guikit::Fire(list, wxEVT_LIST_ITEM_ACTIVATED);
        EXPECT_EQ(list->GetItemText(0, 1), "Blocked");
        EXPECT_EQ(list->GetItemText(1, 1), "Blocked");
        EXPECT_EQ(list->GetItemText(2, 1), "Active");
        EXPECT_TRUE(dialog.duplicatesChanged);
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    const auto saves = TokenSaves();
    ASSERT_EQ(saves.size(), 1u);
    // The whole member list is sent, including the unselected third entry, and not just the rows
    // that changed. The sixth byte of each entry is the blocked flag: 1, 1 and 0.
    EXPECT_EQ(saves[0].elements.at(0x07),
              (std::vector<std::vector<uint8_t>>{
                  {0x12, 0, 0, 0, 0x31, 1}, {0x12, 0, 0, 0, 0x32, 1}, {0x81, 0, 0, 0x30, 0, 0}}));
    EXPECT_EQ(saves[0].elements.count(0x08), 0u) << "no policy";
    EXPECT_EQ(saves[0].elements.count(0x09), 0u) << "no membership";
}

// The list holds 209 rows, the token's four groups and 205 listed ones. For this item, of the
// token's own groups only Everyone is checked, so 206 rows are checked in total. Both the policy
// and the membership stop at 201 entries: Everyone and the first 200 listed groups.
TEST_F(ItemPropertiesTest, ManyCheckedGroupsSendTwoHundredAndOne) {
    std::vector<VaultItem> listed;
    for (uint32_t n = 0; n < 205; ++n) listed.push_back(GroupItem(MakeTokenId(0x81000100 + n, 0x81), "G"));
    VaultItem item = Item(kItemToken, kDuplicateA, "Ann");
    item.member_ids = {Member(kDuplicateA, false)};
    wxItProperties dialog(nullptr, item, *client_, 1, &listed, true);
    const int result = Guikit::RunModal(dialog, [&] {
        // Changed twice: still all checked, the membership changed.
        Toggle(dialog.groupsCheckList, 10);
        // Row 10 lies past the token's four rows, so it is the listed group with n = 6. The second
        // toggle restores its check mark, but the change is still recorded, and so OK has
        // something to save.
        Toggle(dialog.groupsCheckList, 10);
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);  // one member: no selector
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Changes are Pending");
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().style, wxOK | wxICON_INFORMATION);
    });
    EXPECT_EQ(result, wxID_OK);
    const auto saves = TokenSaves();
    ASSERT_EQ(saves.size(), 2u);  // the member's policy, then the item
    const ManagementPolicy policy = PolicyOf(saves[0]);
    EXPECT_EQ(policy.request.groups.size(), 201u);
    EXPECT_TRUE(policy.request.GroupListGiven());
    // The policy is made for one use and bound to the single member, and it carries the item's
    // name.
    EXPECT_EQ(policy.max_uses, 1);
    EXPECT_EQ(policy.target, kDuplicateA);
    EXPECT_EQ(policy.name, "Ann");
    const auto& membership = saves[1].elements.at(0x09);
    ASSERT_EQ(membership.size(), 201u);
    // The token's groups come first (Everyone checked), then the listed ones.
    EXPECT_EQ(membership[0], (std::vector<uint8_t>{0, 0, 0, 0, 9}));
    // The last entry is the listed group with n = 199: 0x81000100 + 199 is 0x810001C7, and 0xC7 is
    // 199. The leading 0x81 is the second argument of MakeTokenId. Groups 200 to 204 are dropped.
    EXPECT_EQ(membership[200], (std::vector<uint8_t>{0x81, 0x81, 0, 1, 199}));
}

// Runs the dialog twice on the same item, and the saves pile up across both runs. The first run
// leaves two (the policy for the first duplicate and the item), the second adds three (a policy
// for each duplicate and the item), so the second run's saves start at index 2.
TEST_F(ItemPropertiesTest, SelectorForDuplicatesAndLockDataPerMember) {
    VaultItem item = Item(kItemToken, kDuplicateA, "Room 7 - Ann");
    item.member_ids = {Member(kDuplicateA, false), Member(kDuplicateB, false)};
    const std::vector<VaultItem> listed;
    {
        // A new personalization for the first duplicate only.
        wxItProperties dialog(nullptr, item, *client_, 1, &listed, true);
        Guikit::RunModal(dialog, [&] {
            // Reset disables itself once clicked, and a personalization entered afterwards
            // replaces it and makes Reset available again. The two checks on the button follow
            // that switch.
            Guikit::Click(dialog.resetButton);
            EXPECT_FALSE(dialog.resetButton->IsEnabled());
            // The handler has to be registered before the click that opens the dialog, because
            // that click does not return until the inner dialog is closed. The same holds for the
            // selector handlers below.
            Guikit::OnNextModal([](wxDialog& shown) {
                auto& lock = dynamic_cast<wxLockPersonalize&>(shown);
                lock.descriptionText->SetValue("Class 7A");
                lock.newPinText->SetValue("2468");
                lock.verifyPinText->SetValue("2468");
                Guikit::Click(lock.okButton);
            });
            Guikit::Click(dialog.changeButton);
            EXPECT_TRUE(dialog.resetButton->IsEnabled());
            // Cancelled selector: nothing is written, the dialog stays.
            Guikit::OnNextModal(
                [](wxDialog& shown) { Guikit::Click(dynamic_cast<wxDuplicateSelect&>(shown).cancelButton); });
            Guikit::Click(dialog.okButton);
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_TRUE(TokenSaves().empty());
            Guikit::OnNextModal([](wxDialog& shown) {
                auto& selector = dynamic_cast<wxDuplicateSelect&>(shown);
                wxCheckListBox* rows = selector.duplicateCheckList;
                ASSERT_EQ(rows->GetCount(), 2u);
                EXPECT_EQ(rows->GetString(1), "12-00-00-00-32");
                // Both duplicates start checked, so a plain OK applies the changes to all of them.
                // Unchecking row 1 here is what limits the personalization to kDuplicateA.
                EXPECT_TRUE(rows->IsChecked(0) && rows->IsChecked(1));
                rows->Check(1, false);
                Guikit::Click(selector.okButton);
            });
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.okButton);
        });
    }
    auto saves = TokenSaves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].id, (std::vector<uint8_t>(kDuplicateA.bytes.begin(), kDuplicateA.bytes.end())));
    ManagementPolicy first = PolicyOf(saves[0]);
    EXPECT_EQ(first.request.lockGiven, 1);
    EXPECT_EQ(first.request.description, "Class 7A");
    EXPECT_EQ(first.request.pin, "2468");

    // A group change for both: the first keeps its queued personalization,
    // the second gets none (not the first one's PIN).
    {
        wxItProperties dialog(nullptr, item, *client_, 1, &listed, true);
        Guikit::RunModal(dialog, [&] {
            Toggle(dialog.groupsCheckList,
                   static_cast<unsigned>(dialog.groupsCheckList->FindString("Class 64")));
            Guikit::OnNextModal(
                [](wxDialog& shown) { Guikit::Click(dynamic_cast<wxDuplicateSelect&>(shown).okButton); });
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.okButton);
        });
    }
    // The two saves of the first run are still at the front, so 2 + 3 gives five.
    saves = TokenSaves();
    ASSERT_EQ(saves.size(), 5u);
    const ManagementPolicy a = PolicyOf(saves[2]), b = PolicyOf(saves[3]);
    EXPECT_EQ(a.target, kDuplicateA);
    EXPECT_EQ(a.request.pin, "2468");
    EXPECT_EQ(a.request.description, "Class 7A");
    EXPECT_EQ(b.target, kDuplicateB);
    // A personalization belongs to one duplicate. The second was unchecked in the first run, so
    // its policy carries only the group change, without lock data.
    EXPECT_EQ(b.request.lockGiven, 0);
    EXPECT_EQ(b.request.pin, "");
    EXPECT_EQ(b.request.groups.size(), 2u) << "Everyone and Class 64";
    EXPECT_EQ(saves[4].elements.at(0x09).size(), 2u);
}

// Drives the selector alone with one active and one blocked member. Being blocked does not keep a
// member from starting checked.
TEST_F(ItemPropertiesTest, SelectorClicksAndOkWithoutEdits) {
    const std::vector<DuplicateMember> members = {{kDuplicateA, 0}, {kDuplicateB, 1}};
    wxDuplicateSelect selector(nullptr, members);
    wxCheckListBox* rows = selector.duplicateCheckList;
    Guikit::RunModal(selector, [&] {
        // A click on a row's text toggles it; one below the last row does nothing.
        const int height = rows->GetItemHeight();
        // A point near the right edge lies on the row's text and well away from the check box, so
        // the toggle must come from the selector's own mouse handling.
        const int x = rows->GetClientSize().x - 10;
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetEventObject(rows);
        click.SetPosition(wxPoint(x, height / 2));
        rows->GetEventHandler()->ProcessEvent(click);
        EXPECT_FALSE(rows->IsChecked(0));
        // Three and a half row heights down is past the two rows. With a height of 20 the first
        // click is at y = 10 and this one at y = 70, while the rows end at 40.
        click.SetPosition(wxPoint(x, height * 7 / 2));
        rows->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(rows->IsChecked(1));
        Guikit::Click(selector.okButton);
    });
    // An empty member list must still build a selector, with no rows in it.
    wxDuplicateSelect empty(nullptr, {});
    EXPECT_EQ(empty.duplicateCheckList->GetCount(), 0u);
}

// The history shows the later record first: session 22 is row 0 and session 21, the one with a
// vault, is row 1. Activating row 1 opens that vault before the session's actions are read, while
// row 0 goes straight to its history.
TEST_F(ItemPropertiesTest, HistoryRowOpensItsVaultAfterTheFeatureCheck) {
    using Record = Testkit::VaultServerItems::AccessRecord;
    items_.SetAccessRecords(
        {Record{1700000000, 21, kDuplicateA, "10.0.0.2", '1', "Ann", "Reports", kVaultA, ""},
         Record{1700000100, 22, kDuplicateA, "10.0.0.2", '2', "Ann", "", 0, ""}});
    const std::vector<VaultItem> listed;
    wxItProperties dialog(nullptr, Item(kItemToken, kDuplicateA, "Ann"), *client_, 3, &listed, false);
    ASSERT_EQ(dialog.historyList->GetItemCount(), 2);
    EXPECT_EQ(dialog.historyList->GetItemText(1, 1), "Reports");
    Guikit::RunModal(dialog, [&] {
        // The row with a vault: opened, then its session history.
        size_t before = server_.Requests().size();
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto& history = dynamic_cast<wxZrSessHistory&>(shown);
            EXPECT_EQ(history.vaultValue->GetLabel(), "Reports");
            Guikit::Click(history.closeButton);
        });
        dialog.historyList->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Guikit::Fire(dialog.historyList, wxEVT_LIST_ITEM_ACTIVATED);
        // Only requests sent after the activation are collected. The first and the last are
        // checked, so other requests may come between them.
        std::vector<uint8_t> commands;
        for (size_t n = before; n < server_.Requests().size(); ++n)
            commands.push_back(server_.Requests()[n].command);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), 0x47) << "the vault opened first";
        EXPECT_EQ(commands.back(), 0x48) << "then the session's actions";
        EXPECT_EQ(client_->vaultClient.GetSessionInfo().open_vault_id, FormatVaultId(kVaultA));

        // A row without a vault needs no check.
        dialog.historyList->SetItemState(1, 0, wxLIST_STATE_SELECTED);
        dialog.historyList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Guikit::OnNextModal(
            [&](wxDialog& shown) { Guikit::Click(dynamic_cast<wxZrSessHistory&>(shown).closeButton); });
        Guikit::Fire(dialog.historyList, wxEVT_LIST_ITEM_ACTIVATED);
        Guikit::Click(dialog.okButton);
    });
}

// The same setup with one difference in the management info, which the base SetUp() fetches
// through Management() and writes to the token before plugging it in.
class CloudStorageOffTest : public ItemPropertiesTest {
protected:
    ManagementInfo Management() const override {
        ManagementInfo management;
        management.modelCode = 8;  // encrypted cloud storage switched off
        return management;
    }
};

// The counterpart of the previous history test: the row names a vault, but the feature check stops
// the activation with a message box before anything is sent.
TEST_F(CloudStorageOffTest, HistoryRowWithAVaultStopsAtTheFeatureCheck) {
    using Record = Testkit::VaultServerItems::AccessRecord;
    items_.SetAccessRecords(
        {Record{1700000000, 21, kDuplicateA, "10.0.0.2", '1', "Ann", "Reports", kVaultA, ""}});
    const std::vector<VaultItem> listed;
    wxItProperties dialog(nullptr, Item(kItemToken, kDuplicateA, "Ann"), *client_, 3, &listed, false);
    Guikit::RunModal(dialog, [&] {
        // Counted after the dialog is built, since filling its history has already sent requests
        // of its own.
        const size_t before = server_.Requests().size();
        dialog.historyList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Fire(dialog.historyList, wxEVT_LIST_ITEM_ACTIVATED);
        ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Feature Not Supported");
        EXPECT_EQ(server_.Requests().size(), before) << "no vault opened, no history read";
        Guikit::Click(dialog.cancelButton);
    });
}

// Follows ShowItemProperties() through its branches: a vault, a token, a policy that cannot be
// read and a type it does not know. It returns 0 only where something was saved. OK without edits
// and both failures come back as kCancelledByUser.
TEST_F(ItemPropertiesTest, ScreenFlowByItemType) {
    VaultItem vault;
    vault.item_type = kItemVault;
    vault.id_text = FormatVaultId(kVaultB);
    Guikit::OnNextModal([&](wxDialog& shown) {
        auto& properties = dynamic_cast<wxZrProperties&>(shown);
        // The item passed in has no name, so "Letters" can only have come from the vault itself,
        // which is opened for the dialog and still open after it closes.
        EXPECT_EQ(properties.nameText->GetValue(), "Letters");
        Guikit::Click(properties.okButton);
    });
    EXPECT_EQ(client_->ShowItemProperties("localhost", server_.Port(), vault, 0), kCancelledByUser)
        << "OK without edits";
    EXPECT_EQ(client_->vaultClient.GetSessionInfo().open_vault_id, FormatVaultId(kVaultB));

    Guikit::OnNextModal([&](wxDialog& shown) {
        auto& properties = dynamic_cast<wxItProperties&>(shown);
        EXPECT_EQ(properties.duplicateIdValue->GetLabel(), "12-00-00-00-31");
        properties.emailText->SetValue("ann@school.test");
        Guikit::Click(properties.okButton);
    });
    EXPECT_EQ(
        client_->ShowItemProperties("localhost", server_.Port(), Item(kItemToken, kDuplicateA, "Ann"), 0), 0);
    ASSERT_FALSE(TokenSaves().empty());
    // The address is stored as its plain characters, without a terminating zero.
    EXPECT_EQ(
        TokenSaves().back().elements.at(0x0A).at(0),
        (std::vector<uint8_t>{'a', 'n', 'n', '@', 's', 'c', 'h', 'o', 'o', 'l', '.', 't', 'e', 's', 't'}));

    // A policy goes to the policy editor, which reports one it cannot read.
    VaultItem policy;
    policy.item_type = kItemPolicy;
    policy.id_text = "03-00-00-00-00-77";
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(client_->ShowItemProperties("localhost", server_.Port(), policy, 0), kCancelledByUser);
    EXPECT_NE(Guikit::ShownMessageBoxes().back().message.Find("populate the properties dialog"), wxNOT_FOUND);

    VaultItem unknown;
    // Type 0 matches none of the handled types. The message differs from the policy's, which tells
    // the two failures apart.
    unknown.item_type = 0;
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(client_->ShowItemProperties("localhost", server_.Port(), unknown, 0), kCancelledByUser);
    EXPECT_NE(Guikit::ShownMessageBoxes().back().message.Find("show the properties dialog"), wxNOT_FOUND);
}

}  // namespace
}  // namespace Varnock
