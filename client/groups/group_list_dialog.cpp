/*
 * Shows a Master's token groups in an editable list and writes their names back when the user
 * confirms. Once the dialog is painted, a worker reads the Master into masterInfo; inline renames,
 * new groups, the dialog for one group and the sync dialog then change that working copy and raise
 * groupsChanged. OK commits a label edit still open before writing within a token session, while
 * Cancel asks before dropping changes. FillGroupList clears groupsChanged, so callers with unsaved
 * changes raise it afterwards. Row order and the order of namedGroups can differ, so a row is tied
 * to its group by identifier.
 */
#include "client/groups/group_list_dialog.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <optional>
#include <vector>

#include "client/groups/group_name_rules.h"
#include "client/master/master_dialog.h"
#include "client/groups/sync_master_groups_dialog.h"
#include "dialogs/dlgkit/worker.h"
#include "dialogs/manners/first_paint.h"
#include "dialogs/message_box/message_box.h"
#include "token/card/card_support.h"
#include "token/text.h"
#include "token/token_id.h"

namespace Varnock {
namespace {

constexpr int kMasterTextWidth = 450;
constexpr uint8_t kGroupWriteRights = 5;  // PIN and security answer
constexpr int kNotEnoughMemory = 8;

void WarnInvalidName(GroupNameCheck check, wxWindow* parent) {
    ShowMessageBox(GroupNameCheckText(check), "Invalid Group Name", wxOK | wxICON_EXCLAMATION, parent);
}

// A label's position in the result is its row number, which lets CheckGroupName leave out the row
// being renamed.
std::vector<wxString> RowLabels(const wxListCtrl* list) {
    std::vector<wxString> labels;
    for (long row = 0; row < list->GetItemCount(); ++row) labels.push_back(list->GetItemText(row));
    return labels;
}

// Keeps the label editor of `row` inside the name's column: the toolkit makes
// it wider than the column, and wider again as the name grows, so that it
// covers the start of the Group ID beside it.
void KeepEditorInNameColumn(wxListCtrl* list, long row, wxTextCtrl* edit) {
    wxRect idCell;
    if (!list->GetSubItemRect(row, 1, idCell)) return;
    // The cell's rectangle is in the list's coordinates and the editor's in those of its parent,
    // which may be another window, so the cell's left edge goes through screen coordinates before
    // the two are compared.
    const wxWindow* parent = edit->GetParent();
    const int idLeft = parent->ScreenToClient(list->ClientToScreen(idCell.GetPosition())).x;
    const wxRect shown = edit->GetRect();
    // The editor is cut when it reaches the ID cell: at x 4 and 200 wide it ends at 203, so with
    // the cell at 170 its width becomes 166. A cell at or left of the editor's start would leave
    // no positive width, and then nothing changes.
    if (shown.GetRight() >= idLeft && idLeft > shown.x)
        edit->SetSize(shown.x, shown.y, idLeft - shown.x, shown.height);
}

// Opens the label editor on `row` for a name of at most the groups' length.
void OpenNameEditor(wxListCtrl* list, long row) {
    wxTextCtrl* edit = list->EditLabel(row);
    if (edit == nullptr) return;
    edit->SetMaxLength(kMaxGroupNameLength);
    KeepEditorInNameColumn(list, row, edit);
    // After the toolkit's own handler, which widens the editor for the text.
    edit->Bind(wxEVT_KEY_UP, [list, row, edit](wxKeyEvent& event) {
        event.Skip();
        KeepEditorInNameColumn(list, row, edit);
    });
}

}  // namespace

wxCreateGroups::wxCreateGroups(wxWindow* parent, Token& master)
    : CreateGroups(parent, "Master Group List"), masterToken(&master) {
    newGroupButton->SetToolTip(ApplyTokenTermsW(newGroupButton->GetToolTipText().ToStdWstring()));
    helpText->SetLabel(ApplyTokenTermsW(helpText->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    // The close box drops the changes without the question Cancel asks.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (IsModal()) EndModal(wxID_CANCEL);
    });
    Layout();
    Fit();
    Centre(wxBOTH);
}

std::wstring wxCreateGroups::Model() const {
    return Utf8ToWide(masterInfo.model);
}

void wxCreateGroups::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    groupList->InsertColumn(0, "Group Name", wxLIST_FORMAT_LEFT, 170);
    groupList->InsertColumn(1, "Group ID", wxLIST_FORMAT_LEFT, 115);
    RewrapText(masterText, kReadingTokensText, kMasterTextWidth);
    Fit();
    // Reading the Master can take seconds: the dialog is painted first.
    DialogManners::AfterFirstPaint(*this, [this] { ReadMaster(); });
}

void wxCreateGroups::ReadMaster() {
    if (!IsShown()) return;
    FillGroupList(true);
    if (!masterInfo.valid ||
        (masterInfo.kind != kTokenKindMaster && masterInfo.kind != kTokenKindGrandMaster)) {
        ShowMessageBox(ApplyTokenTermsW(L"No Master or GrandMaster was found to edit USB token Groups on. "
                                        L"Please connect a Master and try again."),
                       "Master Not Found", wxOK | wxICON_EXCLAMATION, this);
        // Ended from the loop, after whatever waited for this read.
        CallAfter([this] {
            if (IsModal()) EndModal(wxID_CANCEL);
        });
        return;
    }
    RewrapText(masterText, Utf8ToWide(masterInfo.displayText), kMasterTextWidth);
    Layout();
    Refresh();
    Fit();
    groupList->SetFocus();
}

int wxCreateGroups::FillGroupList(bool reload) {
    // Cleared for a rebuild as well as for a read, so OnEditGroup and OnSyncGroupNames must raise
    // it again after the rows are filled.
    groupsChanged = false;
    // Read on a worker: the dialog keeps painting while the Master answers.
    if (reload) {
        Dlgkit::RunWhileBusy(
            [&] {
                masterInfo = masterToken->GetInfo(kInfoDescription | kInfoGroups);
                return 0;
            },
            this);
    }
    groupList->DeleteAllItems();
    // Rows follow namedGroups here, but OnNewGroup puts its row at the top and its group at the
    // back, so later code can't use a row number as an index.
    for (const TokenGroup& group : masterInfo.namedGroups) {
        const long row = groupList->InsertItem(groupList->GetItemCount(), Utf8ToWide(group.name));
        groupList->SetItem(row, 1, FormatTokenId(group.id));
    }
    return static_cast<int>(masterInfo.namedGroups.size());
}

bool wxCreateGroups::IsGroupNameTaken(const std::wstring& name) const {
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    return Varnock::IsGroupNameTaken(masterInfo.namedGroups, name);
}

std::string wxCreateGroups::MakeNewGroupName() const {
    return Varnock::MakeNewGroupName(masterInfo.namedGroups);
}

bool wxCreateGroups::ApplyGroupRename(const wxString& name, long row, bool keepRow) {
    // CommitOpenEdit passes -1 when no row is selected, which counts as a refused name.
    if (row < 0 || row >= groupList->GetItemCount()) return false;
    // An edit ended on the name the row already shows renames nothing: the
    // group keeps its requirement and nothing waits to be written.
    if (name == groupList->GetItemText(row)) return true;
    const GroupNameCheck check = CheckGroupName(RowLabels(groupList), name, row);
    // An empty name is refused without a message; the callers veto the label or keep the editor
    // open.
    if (check == GroupNameCheck::kEmpty) return false;
    if (check != GroupNameCheck::kAccepted) {
        WarnInvalidName(check, this);
        return false;
    }
    // The identifier is read back from the row's second column, as the row number doesn't index
    // namedGroups.
    const TokenGroup renamed{ParseTokenId(groupList->GetItemText(row, 1).ToStdString()),
                             WideToUtf8(name.ToStdWstring()), 1};
    MergeGroup(renamed, masterInfo.namedGroups);
    if (!keepRow) groupList->SetItemText(row, name);
    groupsChanged = true;
    return true;
}

void wxCreateGroups::OnEndLabelEdit(wxListEvent& event) {
    // A cancelled edit applies nothing. That includes the one CommitOpenEdit ends with
    // EndEditLabel(true), whose name has been applied by then.
    if (event.IsEditCancelled()) return;
    if (!ApplyGroupRename(event.GetLabel(), event.GetIndex(), true)) event.Veto();
}

void wxCreateGroups::OnItemActivated(wxListEvent& event) {
    OpenNameEditor(groupList, event.GetIndex());
}

// The open editor is taken to belong to the selected row. The name is applied while the editor is
// still there, so that a refused one can be corrected in place.
bool wxCreateGroups::CommitOpenEdit() {
    wxTextCtrl* edit = groupList->GetEditControl();
    if (edit == nullptr) return true;
    const long row = groupList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const wxString text = edit->GetValue();
    if (!ApplyGroupRename(text, row, false)) {
        edit->SelectAll();
        edit->SetFocus();
        return false;
    }
    groupList->EndEditLabel(true);  // the row already shows the name
    return true;
}

void wxCreateGroups::OnNewGroup(wxCommandEvent&) {
    const std::wstring model = Model();
    // Differing storedId and appletId mark a duplicate; any answer but Yes stops before a free
    // identifier is used up.
    if (!(masterInfo.storedId == masterInfo.appletId) &&
        ShowMessageBox(L"WARNING: This " + model + L" is a duplicate of another " + model + L". Only one " +
                           model +
                           L" in a duplicate set should be used to add groups. Once groups have been "
                           L"created on one " +
                           model +
                           L", they should be copied to the duplicates using the \"Sync Group Names\" "
                           L"button.\n\nWould you still like to proceed?",
                       model + L" Group Warning", wxYES_NO | wxICON_EXCLAMATION, this) != wxYES)
        return;
    if (masterInfo.unnamedGroups.empty()) {
        ShowMessageBox(L"The new group could not be created because this " + model +
                           L" has already used up all of its new group IDs.",
                       "Out of Space", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // Done before the lists change: when the open editor's name is refused, no group is created
    // and the identifier stays free.
    if (!CommitOpenEdit()) return;
    // The first free identifier moves from unnamedGroups to namedGroups, so it can't be given out
    // twice. Its name is made before the group joins the list, against the names already there:
    // next to an existing "New Group" it becomes "New Group 1".
    TokenGroup group = masterInfo.unnamedGroups.front();
    masterInfo.unnamedGroups.erase(masterInfo.unnamedGroups.begin());
    group.name = MakeNewGroupName();
    masterInfo.namedGroups.push_back(group);
    const long row = groupList->InsertItem(0, Utf8ToWide(group.name));
    groupList->SetItem(row, 1, FormatTokenId(group.id));
    // Selected before its editor opens, because CommitOpenEdit finds the edited row through the
    // selection.
    groupList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    OpenNameEditor(groupList, row);
    // Raised whatever becomes of the name edit: cancelling it keeps the group under its generated
    // name.
    groupsChanged = true;
}

void wxCreateGroups::OnEditGroup(wxCommandEvent&) {
    const long row = groupList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) {
        ShowMessageBox("Please select a group from the list that you wish to edit.", "No Group Selected",
                       wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The row is traced to its group by identifier: when a new group joins two others, its row is
    // 0 but its index is 2. Without a match the index stays -1, and wxEditGroup then ends unseen.
    const TokenId id = ParseTokenId(groupList->GetItemText(row, 1).ToStdString());
    int index = -1;
    for (size_t at = 0; at < masterInfo.namedGroups.size(); ++at) {
        if (masterInfo.namedGroups[at].id == id) index = static_cast<int>(at);
    }
    wxEditGroup dialog(this, index);
    if (dialog.ShowModal() != wxID_OK) return;
    // The rebuild deletes every row and the selection with it, so the row is selected again below.
    FillGroupList(false);
    if (row < groupList->GetItemCount())
        groupList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    groupsChanged = true;
}

void wxCreateGroups::OnSyncGroupNames(wxCommandEvent&) {
    wxSyncMasterGroups dialog(this);
    if (dialog.ShowModal() == wxID_OK) groupsChanged = true;
}

void wxCreateGroups::OnOK(wxCommandEvent&) {
    if (!CommitOpenEdit()) return;
    if (!groupsChanged) {
        EndModal(wxID_OK);
        return;
    }
    const std::wstring model = Model();
    // Optional so that fail can end the busy cursor before its message box opens; otherwise it
    // ends with the function.
    std::optional<wxBusyCursor> busy(std::in_place);
    auto fail = [&](const std::wstring& caption, const std::wstring& text) {
        busy.reset();
        ShowMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, this);
    };
    // The session and the write on a worker: the dialog keeps painting.
    int opened = 0;
    const int result = Dlgkit::RunWhileBusy(
        [&] {
            // The session lives inside the worker's function, so it ends before the dialog looks
            // at the outcome. A session that didn't open returns 0 here, the same as a successful
            // write, which is why opened must be tested before result.
            TokenSession session(*masterToken, kGroupWriteRights);
            opened = session.Result();
            return opened == 0 ? masterToken->WriteGroupNames(masterInfo.namedGroups) : 0;
        },
        this);
    if (opened != 0) {
        fail(model + L" Not Found",
             L"The " + model +
                 L" who's groups are being modified can no longer be found. Please verify "
                 L"that the same " +
                 model + L" is connected and try again.");
        return;
    }
    if (result == 0) {
        EndModal(wxID_OK);
        return;
    }
    // This failure, like the others, leaves the dialog open with groupsChanged still set, so the
    // user can press OK to try the write again.
    if (result == kNotEnoughMemory) {
        fail(L"Not Enough Memory", L"The group names could not be saved because the " + model +
                                       L" does not have enough memory. Try using shorter group names.");
        return;
    }
    fail(L"Error Writing Groups",
         L"There was an error while writing the new group names. Please verify that "
         L"the same " +
             model + L" is connected and try again.");
}

void wxCreateGroups::OnCancel(wxCommandEvent&) {
    if (groupsChanged && ShowMessageBox(L"Changes to the " + Model() +
                                            L"'s groups have not yet been saved. Would you like to continue "
                                            L"without saving?",
                                        "Changes Not Saved", wxYES_NO | wxICON_EXCLAMATION, this) != wxYES)
        return;
    EndModal(wxID_CANCEL);
}

// ---- one group

namespace {

// The first two are item positions in verificationChoice; the third is a value of a group's flags,
// with no item of its own.
constexpr int kNoVerification = 0;
constexpr int kPinVerification = 1;
constexpr uint8_t kThirdRequirement = 5;

}  // namespace

wxEditGroup::wxEditGroup(wxCreateGroups* editorDialog, int index)
    : EditGroup(editorDialog, "Edit USB token Group"), editor(editorDialog), groupIndex(index) {
    verificationChoice->SetToolTip(ApplyTokenTermsW(verificationChoice->GetToolTipText().ToStdWstring()));
    groupIdLabel->SetLabel(ApplyTokenTermsW(groupIdLabel->GetLabel().ToStdWstring()));
    groupNameLabel->SetLabel(ApplyTokenTermsW(groupNameLabel->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    if (const TokenGroup* group = Group()) {
        groupIdText->SetLabelText(FormatTokenId(group->id));
        groupNameEdit->ChangeValue(Utf8ToWide(group->name));
        groupNameEdit->SetMaxLength(kMaxGroupNameLength);
        // The third requirement has no item: nothing is selected, and OK
        // keeps it unless the user picks one.
        verificationChoice->SetSelection(group->flags == 0                   ? kNoVerification
                                         : group->flags == kThirdRequirement ? wxNOT_FOUND
                                                                             : kPinVerification);
    } else {
        // No group to show: the dialog ends unseen, changing nothing.
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
            event.Skip();
            CallAfter([this] {
                if (IsModal()) EndModal(wxID_CANCEL);
            });
        });
    }
    Layout();
    Fit();
    Centre(wxBOTH);
}

// Looked up at each use rather than stored, since a pointer into namedGroups goes stale when the
// vector reallocates. Null when the index is outside the list.
TokenGroup* wxEditGroup::Group() const {
    auto& groups = editor->masterInfo.namedGroups;
    if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= groups.size()) return nullptr;
    return &groups[static_cast<size_t>(groupIndex)];
}

void wxEditGroup::OnOK(wxCommandEvent&) {
    TokenGroup* group = Group();
    if (group == nullptr) {
        EndModal(wxID_CANCEL);
        return;
    }
    const wxString name = groupNameEdit->GetValue();
    const int selection = verificationChoice->GetSelection();
    // Flags of 5 with nothing selected stay 5. Picking the first item gives 0, and picking the
    // second gives 1 whatever the flags were.
    const uint8_t flags = selection == kNoVerification                                    ? 0
                          : selection == wxNOT_FOUND && group->flags == kThirdRequirement ? kThirdRequirement
                                                                                          : 1;
    const std::string utf8 = WideToUtf8(name.ToStdWstring());
    // Nothing differs, so the dialog ends as cancelled and OnEditGroup leaves groupsChanged as it
    // was.
    if (utf8 == group->name && flags == group->flags) {
        EndModal(wxID_CANCEL);
        return;
    }
    // Another row showing the name takes it; the group's own row (found by
    // its identifier) does not.
    long ownRow = -1;
    const wxString idText = FormatTokenId(group->id);
    for (long row = 0; row < editor->groupList->GetItemCount(); ++row) {
        if (editor->groupList->GetItemText(row, 1) == idText) ownRow = row;
    }
    GroupNameCheck check = CheckGroupName(RowLabels(editor->groupList), name, ownRow);
    // A change of requirement alone isn't refused over a name the group already has: where the
    // list holds both "Sales" and "SALES", either can still get another requirement.
    if (check == GroupNameCheck::kTaken && utf8 == group->name) check = GroupNameCheck::kAccepted;
    if (check != GroupNameCheck::kAccepted) {
        WarnInvalidName(check, this);
        return;
    }
    // This changes the editor's masterInfo directly; its rows catch up when OnEditGroup refills
    // the list after wxID_OK.
    group->name = utf8;
    group->flags = flags;
    EndModal(wxID_OK);
}

}  // namespace Varnock
