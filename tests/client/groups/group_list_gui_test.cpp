// The Master's group list: new group names, renames and their case rules,
// the length limit at OK, names written to the Master and read back, the
// Master's memory running out, Cancel's question and the silent close box;
// and copying names from a second Master.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "client/groups/group_list_dialog.h"
#include "client/groups/sync_master_groups_dialog.h"
#include "tests/client/master_fixture.h"
#include "token/master/management_info.h"
#include "token/text.h"

namespace MasterTests {
namespace {

using Varnock::TokenGroup;
using Varnock::wxCreateGroups;

// Different numbers give different identifiers, and the same number gives the same one on both
// Masters, which the synchronizing tests rely on.
Varnock::TokenId GroupId(uint32_t number) {
    return Varnock::MakeTokenId(0x100 + number, 0x47);
}

// The first column from top to bottom, so that two calls compare both the names and their order.
std::vector<std::string> Rows(const wxListCtrl* list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
        rows.push_back(list->GetItemText(row).utf8_string());
    return rows;
}

// An exact, case-sensitive match, or -1 when no row has the name.
long RowOf(const wxListCtrl* list, const std::string& name) {
    for (long row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row).utf8_string() == name) return row;
    }
    return -1;
}

// An empty string when no box was shown, so a missing box fails the comparison instead of reading
// the end of an empty list.
std::string LastCaption() {
    const auto& boxes = Guikit::ShownMessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().caption.utf8_string();
}

class GroupListTest : public MasterDialogTest {
protected:
    // Named groups "Staff" (requirement 0), "Pupils", then `freeIds` free identifiers.
    void PlugTeacherMaster(int freeIds, std::vector<TokenGroup> more = {}) {
        // "Staff" and "Pupils" differ in requirement, 0 and 1, so a test can see a rename or an
        // edit change one of them.
        std::vector<TokenGroup> groups = {{GroupId(1), "Staff", 0}, {GroupId(2), "Pupils", 1}};
        // An entry with an empty name is an identifier free for a new group. They start at number
        // 10, clear of the named ones, and their count limits how many groups a test can add.
        for (int n = 0; n < freeIds; ++n) groups.push_back({GroupId(10 + static_cast<uint32_t>(n)), "", 1});
        groups.insert(groups.end(), more.begin(), more.end());
        PlugMaster(0x81, 10, groups);
        // The operations loop unlocks a group editor's Master with the PIN
        // and a security answer.
        Testkit::PersonalizeSimToken(MasterSim(), "Teacher", kMasterPin, {"Pet?", "City?", "Car?"},
                                     {"rex", "oslo", "saab"});
        // Done on the very handle that the tests then give to the dialog. "oslo" is the second
        // answer, hence the 2.
        ASSERT_EQ(MasterToken().VerifyPin(kMasterPin), 0);
        ASSERT_EQ(MasterToken().VerifySecurityAnswer("oslo", 2), 0);
    }
    // The Master's named groups as a fresh handle reads them.
    std::vector<TokenGroup> NamesOnTheMaster() {
        // A handle of its own, so the names come from the simulated card and not from what the
        // dialog's handle remembers. The result also contains Everyone, which makes three names
        // for a Master with "Staff" and "Pupils".
        Varnock::Token reader;
        EXPECT_EQ(reader.SelectById(MasterSim().AppletId()), 0);
        return reader.GetInfo(Varnock::kInfoDescription | Varnock::kInfoGroups).namedGroups;
    }
    // The pointer leads into the vector passed in, so the tests keep that vector in a variable
    // while they read the group. With a temporary, comparing with nullptr in the same expression
    // is as far as it may go. The match is case-sensitive.
    static const TokenGroup* Find(const std::vector<TokenGroup>& groups, const std::string& name) {
        for (const TokenGroup& group : groups) {
            if (group.name == name) return &group;
        }
        return nullptr;
    }
    // A double click on `row`'s name, which opens it for editing.
    static void ActivateRow(wxCreateGroups& dialog, long row) {
        dialog.groupList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Handed straight to the list's handlers, so the label editor is already open when this
        // returns. The row has to be set in the event, since no real click supplies it.
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, dialog.groupList->GetId());
        activated.SetEventObject(dialog.groupList);
        activated.SetIndex(row);
        dialog.groupList->GetEventHandler()->ProcessEvent(activated);
    }
    // Opens the label editor on `row` and gives it `text`, as typed.
    static void EditRow(wxCreateGroups& dialog, long row, const wxString& text) {
        dialog.groupList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxTextCtrl* edit = dialog.groupList->EditLabel(row);
        // A failed assertion here leaves this helper but not the test that called it.
        ASSERT_NE(edit, nullptr);
        edit->ChangeValue(text);
    }
};

TEST_F(GroupListTest, NewGroupsAreNamedAndWritten) {
    // "New Group" and "New Group 1" are taken, so the next proposed name has to be "New Group 2".
    PlugTeacherMaster(3, {{GroupId(3), "New Group", 1}, {GroupId(4), "New Group 1", 1}});
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Rows(dialog.groupList).size(), 5u);  // Everyone too
        Guikit::Click(dialog.newGroupButton);
        // The new group appears as the top row and takes the first free identifier, number 10.
        EXPECT_EQ(dialog.groupList->GetItemText(0), "New Group 2");
        EXPECT_EQ(dialog.groupList->GetItemText(0, 1), Varnock::FormatTokenId(GroupId(10)));
        ASSERT_NE(dialog.groupList->GetEditControl(), nullptr) << "the new name is open for typing";
        // The editor stays in the name's column: the Group ID beside it shows whole.
        ASSERT_TRUE(Guikit::RunUntil([&] { return dialog.groupList->GetEditControl()->IsShownOnScreen(); }));
        const wxRect editor = dialog.groupList->GetEditControl()->GetScreenRect();
        wxRect idCell;
        ASSERT_TRUE(dialog.groupList->GetSubItemRect(0, 1, idCell));
        // The cell's rectangle is relative to the list and the editor's to the screen; they can be
        // compared after this conversion.
        idCell.SetPosition(dialog.groupList->ClientToScreen(idCell.GetPosition()));
        EXPECT_LE(editor.GetRight(), idCell.GetLeft()) << "editor ends at " << editor.GetRight()
                                                       << ", the Group ID starts at " << idCell.GetLeft();
        // OK commits the open edit.
        dialog.groupList->GetEditControl()->ChangeValue(wxString::FromUTF8("K\xC3\xBCnstler & Co"));
        PictureIfAsked(&dialog, "create_groups");  // settling may end the edit, as a lost focus does
        // No answers are scripted because OK is expected to ask nothing.
        Guikit::ScriptMessageBoxes({});
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    const auto names = NamesOnTheMaster();
    // The letter outside ASCII and the ampersand must both come back from the card as typed.
    const TokenGroup* added = Find(names, "K\xC3\xBCnstler & Co");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->id, GroupId(10));
    EXPECT_NE(Find(names, "Staff"), nullptr);
}

// One label editor goes through two refusals and then an accepted name. OK commits the open edit
// each time, and a refusal keeps the dialog up with the editor still open.
TEST_F(GroupListTest, RenameCaseRulesAndLengthAtOK) {
    PlugTeacherMaster(1);
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        // Another row's name in other letters: refused, the edit stays open.
        Guikit::ScriptMessageBoxes({wxOK});
        // Names are compared without regard to case: "PUPILS" collides with "Pupils".
        EditRow(dialog, RowOf(dialog.groupList, "Staff"), "PUPILS");
        Guikit::Click(dialog.okButton);
        EXPECT_EQ(LastCaption(), "Invalid Group Name");
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().message,
                  "This group name is already used by another group.");
        ASSERT_NE(dialog.groupList->GetEditControl(), nullptr);
        // 65 characters: refused at OK, the text selected for retyping.
        Guikit::ScriptMessageBoxes({wxOK});
        // One character over the limit of 64, put into the editor that the first refusal left
        // open.
        dialog.groupList->GetEditControl()->ChangeValue(wxString('x', 65));
        Guikit::Click(dialog.okButton);
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, "The group name cannot exceed 64 characters.");
        wxTextCtrl* edit = dialog.groupList->GetEditControl();
        ASSERT_NE(edit, nullptr);
        long from = 0, to = 0;
        edit->GetSelection(&from, &to);
        EXPECT_EQ(to - from, 65);
        // Its own name in other letters: accepted; the requirement becomes 1.
        edit->ChangeValue("STAFF");
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    const auto names = NamesOnTheMaster();
    const TokenGroup* staff = Find(names, "STAFF");
    ASSERT_NE(staff, nullptr);
    // "Staff" began with requirement 0; a rename sets it to 1, even when just the case of the
    // letters changes.
    EXPECT_EQ(staff->flags, 1);
    // Find tells upper from lower case, so this shows that the old spelling was replaced and not
    // kept beside the new one.
    EXPECT_EQ(Find(names, "Staff"), nullptr);
}

// A name opened for editing and left as it was is no rename, however the
// edit ends: the group keeps its requirement on the Master, and nothing waits
// to be written.
TEST_F(GroupListTest, AnEditLeftUnchangedKeepsTheRequirement) {
    // Requirement 5 is chosen because a rename would turn it into 1; a group that already had 1,
    // such as "Pupils", could not show the difference.
    PlugTeacherMaster(1, {{GroupId(5), "Office", 5}});
    enum class End { kAccepted, kOK, kNewGroup };
    const struct Case {
        const char* what;
        const char* group;
        End end;
    } cases[] = {
        {"requirement 0, the edit accepted", "Staff", End::kAccepted},
        {"requirement 5, the edit accepted", "Office", End::kAccepted},
        {"requirement 0, OK with the edit open", "Staff", End::kOK},
        {"requirement 5, OK with the edit open", "Office", End::kOK},
        // Last: a new group is written.
        {"requirement 5, New Group with the edit open", "Office", End::kNewGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a new dialog on the same Master, so it starts from what the earlier
        // cases left there. That is why the case that adds a group, using up the single free
        // identifier, comes last.
        wxCreateGroups dialog(nullptr, MasterToken());
        Guikit::ScriptMessageBoxes({});
        const int result = Guikit::RunModal(dialog, [&] {
            const long row = RowOf(dialog.groupList, c.group);
            ASSERT_GE(row, 0);
            ActivateRow(dialog, row);
            ASSERT_NE(dialog.groupList->GetEditControl(), nullptr);
            switch (c.end) {
                case End::kAccepted:
                    // False means the edit is not cancelled: the unchanged text is accepted, as
                    // with Enter.
                    dialog.groupList->EndEditLabel(false);
                    EXPECT_FALSE(dialog.groupsChanged);
                    break;
                case End::kOK:
                    // Nothing to do here: the click on OK below meets the open editor.
                    break;
                case End::kNewGroup:
                    Guikit::Click(dialog.newGroupButton);
                    EXPECT_EQ(dialog.groupList->GetItemText(0), "New Group");
                    break;
            }
            Guikit::Click(dialog.okButton);
        });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
        const auto names = NamesOnTheMaster();
        ASSERT_NE(Find(names, "Staff"), nullptr);
        EXPECT_EQ(Find(names, "Staff")->flags, 0);
        ASSERT_NE(Find(names, "Office"), nullptr);
        EXPECT_EQ(Find(names, "Office")->flags, 5);
        // The new group must be on the Master in the last case and absent in the others.
        EXPECT_EQ(Find(names, "New Group") != nullptr, c.end == End::kNewGroup);
    }
}

// A paste over the name's limit is told in a box, which takes the focus: the
// name stays open in the editor, cut, and nothing is renamed until the user
// has read the box and ends the edit.
TEST_F(GroupListTest, APasteCutToTheLimitIsToldBeforeAnythingIsCommitted) {
    PlugTeacherMaster(1);
    const struct Case {
        const char* what;
        bool newGroup;  // else "Staff" renamed
    } cases[] = {
        {"renaming a group", false},
        {"naming a new group", true},
    };
    // 36 characters over the limit, all alike, so what remains after the cut is easy to state.
    const wxString pasted = wxString('p', 100);
    const size_t named = NamesOnTheMaster().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it is not deleted here. It is
        // filled again for each case.
        wxTheClipboard->SetData(new wxTextDataObject(pasted));
        wxTheClipboard->Close();
        wxCreateGroups dialog(nullptr, MasterToken());
        // The checks, then the dialog ends whatever they found.
        const auto check = [&] {
            if (c.newGroup) {
                Guikit::Click(dialog.newGroupButton);
            } else {
                ActivateRow(dialog, RowOf(dialog.groupList, "Staff"));
            }
            wxTextCtrl* edit = dialog.groupList->GetEditControl();
            ASSERT_NE(edit, nullptr);
            const std::vector<std::string> before = Rows(dialog.groupList);
            // Adding a group may already count as a change, so the flag is compared with its value
            // before the paste and not with false.
            const bool changedBefore = dialog.groupsChanged;
            // The paste has to replace the whole name; otherwise the old text would take up part
            // of the 64 characters.
            edit->SelectAll();
            Guikit::ScriptMessageBoxAction(
                wxOK,
                [&] {
                    // The box takes the focus, as on screen.
                    wxFocusEvent lost(wxEVT_KILL_FOCUS, edit->GetId());
                    // The event is sent by hand because a scripted box takes no focus of its own.
                    // An editor that ended on losing the focus would commit the cut name while the
                    // box is still up.
                    lost.SetEventObject(edit);
                    edit->HandleWindowEvent(lost);
                    EXPECT_EQ(dialog.groupList->GetEditControl(), edit) << "the editor ended under the box";
                    EXPECT_EQ(Rows(dialog.groupList), before);
                    EXPECT_EQ(dialog.groupsChanged, changedBefore);
                },
                50);
            const size_t boxes = Guikit::ShownMessageBoxes().size();
            edit->Paste();
            // The box may come after Paste has returned, so the test waits for the count to rise
            // by one.
            ASSERT_TRUE(Guikit::RunUntil([&] { return Guikit::ShownMessageBoxes().size() == boxes + 1; }));
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, dialog.GetTitle());
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().message,
                      "The pasted text was cut: this field takes at most 64 characters.");
            // Lets pending events run first, so that a delayed end of the edit would be caught by
            // the checks below.
            Guikit::Settle();
            // Still open, holding what the paste left, for the user to end.
            ASSERT_EQ(dialog.groupList->GetEditControl(), edit);
            EXPECT_EQ(edit->GetValue(), pasted.Left(64));
            EXPECT_EQ(Rows(dialog.groupList), before);
            PictureIfAsked(&dialog, c.newGroup ? "group_name_cut_new" : "group_name_cut_rename");
            // True cancels the edit: the cut text is dropped and the rows stay as they were before
            // the paste.
            dialog.groupList->EndEditLabel(true);
            EXPECT_EQ(Rows(dialog.groupList), before);
        };
        const int result = Guikit::RunModal(dialog, [&] {
            // A failed assertion inside check returns from check alone, so EndModal still runs and
            // the test cannot hang in the open dialog.
            check();
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    EXPECT_EQ(NamesOnTheMaster().size(), named) << "nothing was written";
    EXPECT_NE(Find(NamesOnTheMaster(), "Staff"), nullptr);
}

TEST_F(GroupListTest, EditGroupChangesTheRequirement) {
    PlugTeacherMaster(0);
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        const long pupils = RowOf(dialog.groupList, "Pupils");
        // Edit Group works on the selected row. The selection is made once and serves both clicks.
        dialog.groupList->SetItemState(pupils, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Nothing changed: 5101, the editor unchanged.
        Guikit::OnNextModal([](wxDialog& shown) {
            auto& edit = dynamic_cast<Varnock::wxEditGroup&>(shown);
            EXPECT_EQ(edit.groupNameEdit->GetValue(), "Pupils");
            EXPECT_EQ(edit.verificationChoice->GetSelection(), 1);
            Guikit::Click(edit.okButton);
        });
        // The click returns after the editor has closed, so what to do in the editor must be
        // registered beforehand. The cast to a reference in that step throws if some other dialog
        // appears.
        Guikit::Click(dialog.editGroupButton);
        EXPECT_FALSE(dialog.groupsChanged);
        Guikit::OnNextModal([](wxDialog& shown) {
            auto& edit = dynamic_cast<Varnock::wxEditGroup&>(shown);
            PictureIfAsked(&edit, "edit_group");
            // The choice's position is the requirement itself: 1 was preselected for "Pupils", and
            // picking 0 is read back from the Master as 0.
            Choose(edit.verificationChoice, 0);
            Guikit::Click(edit.okButton);
        });
        Guikit::Click(dialog.editGroupButton);
        EXPECT_TRUE(dialog.groupsChanged);
        Guikit::Click(dialog.okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    const auto names = NamesOnTheMaster();
    const TokenGroup* pupils = Find(names, "Pupils");
    ASSERT_NE(pupils, nullptr);
    EXPECT_EQ(pupils->flags, 0);
}

TEST_F(GroupListTest, EditDialogWithoutAGroupEndsUnseen) {
    PlugTeacherMaster(0);
    wxCreateGroups dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        const auto before = dialog.masterInfo.namedGroups;
        // 99 is far beyond the groups this Master has. ShowModal must then return by itself, as no
        // step is registered to close the dialog.
        Varnock::wxEditGroup edit(&dialog, 99);
        EXPECT_EQ(edit.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dialog.masterInfo.namedGroups.size(), before.size());
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(GroupListTest, OutOfSpace) {
    // No free identifier, so the first click on New Group already has nothing to give out.
    PlugTeacherMaster(0);
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.newGroupButton);
        EXPECT_EQ(LastCaption(), "Out of Space");
        // "Staff", "Pupils" and Everyone: the failed attempt left no empty row behind.
        EXPECT_EQ(dialog.groupList->GetItemCount(), 3);
        EXPECT_FALSE(dialog.groupsChanged);
        Guikit::Click(dialog.cancelButton);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(GroupListTest, NotEnoughMemoryKeepsTheChanges) {
    // With 50 free identifiers the names fill the card's memory before the identifiers run out.
    PlugTeacherMaster(50);
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        // 50 new groups with names of 64 three-byte letters: more than the
        // card's group list holds.
        const wxString longest(wxUniChar(0x20AC), 64);
        for (int n = 0; n < 50; ++n) {
            Guikit::Click(dialog.newGroupButton);
            // 60 three-byte letters and 4 digits make 64 characters, which keeps to the length
            // limit, but 184 bytes. Fifty of them need 9,200 bytes for the names alone. The digits
            // keep the names different, so none is refused as a duplicate.
            dialog.groupList->GetEditControl()->ChangeValue(longest.Left(60) + wxString::Format("%04d", n));
        }
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.okButton);
        EXPECT_EQ(LastCaption(), "Not Enough Memory");
        EXPECT_TRUE(dialog.IsModal()) << "the changes stay to be shortened";
        EXPECT_TRUE(dialog.groupsChanged);
        // Ends the dialog directly, since the Cancel button would ask about the unsaved changes.
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    // The failed write must leave the old list whole, not a part of the new one.
    EXPECT_EQ(NamesOnTheMaster().size(), 3u);
}

// Three dialogs in turn on one Master: Cancel without changes, Cancel with a new group answered No
// and then Yes, and the close box with a new group.
TEST_F(GroupListTest, CancelAsksAndTheCloseBoxDoesNot) {
    PlugTeacherMaster(2);
    {
        wxCreateGroups dialog(nullptr, MasterToken());
        const int result = Guikit::RunModal(dialog, [&] {
            Guikit::Click(dialog.cancelButton);  // nothing changed: no question
            EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    {
        wxCreateGroups dialog(nullptr, MasterToken());
        const int result = Guikit::RunModal(dialog, [&] {
            Guikit::Click(dialog.newGroupButton);
            // No keeps the dialog and its changes, so the second Cancel asks again and Yes then
            // discards them.
            Guikit::ScriptMessageBoxes({wxNO});
            Guikit::Click(dialog.cancelButton);
            EXPECT_EQ(LastCaption(), "Changes Not Saved");
            EXPECT_TRUE(dialog.IsModal());
            Guikit::ScriptMessageBoxes({wxYES});
            Guikit::Click(dialog.cancelButton);
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    {
        wxCreateGroups dialog(nullptr, MasterToken());
        // The boxes of the part before are still in the list, so this part compares counts instead
        // of expecting an empty list.
        const size_t boxes = Guikit::ShownMessageBoxes().size();
        const int result = Guikit::RunModal(dialog, [&] {
            Guikit::Click(dialog.newGroupButton);
            Guikit::CloseBox(dialog);
        });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(Guikit::ShownMessageBoxes().size(), boxes) << "the close box asks nothing";
    }
    EXPECT_EQ(NamesOnTheMaster().size(), 3u) << "nothing was written";
}

TEST_F(GroupListTest, MasterNotFound) {
    PlugTeacherMaster(0);
    // Unplugged before the dialog exists, so the dialog finds no Master when it opens.
    UnplugMaster();
    wxCreateGroups dialog(nullptr, MasterToken());
    Guikit::ScriptMessageBoxes({wxOK});
    // No steps are given: after its box the dialog has to end with Cancel on its own.
    EXPECT_EQ(Guikit::RunModal(dialog, nullptr, 5), wxID_CANCEL);
    EXPECT_EQ(LastCaption(), "Master Not Found");
}

// ---- names from a second Master

class SyncGroupsTest : public GroupListTest {
protected:
    // Prepares a Master named "Office" with the given groups but does not plug it in, so a test
    // can choose whether it is there from the start or arrives while the dialog waits. Its data is
    // written straight to the card, without the dialogs under test.
    Testkit::TokenSimulator& SecondMaster(const std::vector<TokenGroup>& groups) {
        Testkit::TokenSimulator& sim = Blank(0x81, 30);
        sim.SetDataObject(Varnock::kTagDescription, Bytes("Office"));
        Varnock::ManagementInfo info;
        info.groups = groups;
        sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
        return sim;
    }
};

TEST_F(SyncGroupsTest, WaitsForASecondMasterThenCountsAndAdds) {
    PlugTeacherMaster(2);
    // The edited Master has the identifiers 1, 2, 10 and 11. Of the four here, 1, 2 and 11 are
    // shared and 40 is not, which gives the count of 3.
    Testkit::TokenSimulator& office =
        SecondMaster({{GroupId(1), "Teachers", 1},
                      {GroupId(2), Varnock::FormatTokenId(GroupId(2)), 0},  // only its identifier
                      {GroupId(11), "Parents", 0},                          // free on the edited Master
                      {GroupId(40), "Elsewhere", 1}});
    wxCreateGroups dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(
        dialog,
        [&] {
            Guikit::OnNextModal([&](wxDialog& shown) {
                auto& sync = dynamic_cast<Varnock::wxSyncMasterGroups&>(shown);
                EXPECT_EQ(Label(sync.sourceText), "Please connect a different Master now...");
                EXPECT_EQ(Label(sync.countText), "None");
                EXPECT_FALSE(sync.synchronizeButton->IsEnabled());
                Plug(office);
                // The dialog notices the new Master some time after it is plugged in, and the
                // enabled button is the sign that the groups have been read.
                ASSERT_TRUE(WaitFor([&] { return sync.synchronizeButton->IsEnabled(); }));
                EXPECT_EQ(Label(sync.countText), "3");
                PictureIfAsked(&sync, "sync_master_groups");
                Guikit::Click(sync.synchronizeButton);
            });
            Guikit::Click(dialog.syncNamesButton);
            // So far the names are in the group list dialog alone; OK writes them to the Master.
            EXPECT_TRUE(dialog.groupsChanged);
            EXPECT_GE(RowOf(dialog.groupList, "Parents"), 0);
            EXPECT_GE(RowOf(dialog.groupList, "Pupils"), 0);
            Guikit::Click(dialog.okButton);
        },
        10);
    EXPECT_EQ(result, wxID_OK);
    const auto names = NamesOnTheMaster();
    ASSERT_NE(Find(names, "Teachers"), nullptr);
    // Groups are matched by identifier, not by name: number 1 was "Staff" and becomes "Teachers",
    // while number 11 was free and becomes "Parents".
    EXPECT_EQ(Find(names, "Teachers")->id, GroupId(1));
    ASSERT_NE(Find(names, "Parents"), nullptr);
    EXPECT_EQ(Find(names, "Parents")->id, GroupId(11));
    // The second Master holds just the identifier as the name of group 2, and that must not
    // replace a real name.
    EXPECT_NE(Find(names, "Pupils"), nullptr);
    // Group 40 does not exist on the edited Master, so its name is not taken over.
    EXPECT_EQ(Find(names, "Elsewhere"), nullptr);
}

TEST_F(SyncGroupsTest, NothingInCommon) {
    PlugTeacherMaster(1);
    // Plugged in before the dialogs open, so there is no waiting in this test.
    Plug(SecondMaster({{GroupId(40), "Elsewhere", 1}}));
    wxCreateGroups dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto& sync = dynamic_cast<Varnock::wxSyncMasterGroups&>(shown);
            // "0" means a second Master was read and shares no identifier; "None" is the text
            // while there is no such Master.
            EXPECT_EQ(Label(sync.countText), "0");
            EXPECT_FALSE(sync.synchronizeButton->IsEnabled());
            Guikit::Click(sync.cancelButton);
        });
        Guikit::Click(dialog.syncNamesButton);
        EXPECT_FALSE(dialog.groupsChanged);
        // With nothing taken over there is no change to lose, so Cancel closes without a question
        // and no answer is scripted.
        Guikit::Click(dialog.cancelButton);
    });
}

}  // namespace
}  // namespace MasterTests
