/*
 * Shows and edits the properties of the open vault: general data, group access and access history.
 * The constructor first finds out whether the token may manage the vault, then loads the pages,
 * removing those that do not apply. Edits stay in the controls and in groupLevels, with flags
 * telling which part changed. OK and Apply both go through ApplyChanges, which sends only the
 * flagged parts and clears a flag once its part is saved. Group rows are tied to tokenGroups and
 * groupLevels by an index in their item data.
 */
#include "client/properties/vault_properties_dialog.h"

#include <cwchar>

#include "client/busy_cursor.h"
#include "client/properties/history_lists.h"
#include "client/properties/notebook_pages.h"
#include "client/properties/session_history_dialog.h"
#include "client/size_texts.h"
#include "dialogs/message_box/message_box.h"
#include "token/handle/state_lock.h"
#include "token/text.h"
#include "token/token_info.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

constexpr size_t kGroupSharingPage = 1;
constexpr size_t kHistoryPage = 2;
// Item data of a row whose holder is not among the token's groups. It is negative so that it can't
// be mistaken for an index into tokenGroups.
constexpr long kUnknownHolder = -1;
// The vault's access modes that matter here.
constexpr int32_t kFileShareMode = 0;
constexpr int32_t kKeylessMode = 2;
constexpr wchar_t kForbiddenNameCharacters[] = L"\\/:*?\"<>|";

long RowData(wxListCtrl* list, long row) {
    return static_cast<long>(list->GetItemData(row));
}

// Any result other than wxYES counts as a refusal, so callers go on only after an explicit Yes.
bool AskYes(const std::wstring& message, const wxString& caption, wxWindow* parent) {
    return ShowMessageBox(message, caption, wxYES_NO | wxICON_EXCLAMATION, parent) == wxYES;
}

void Warn(const wxString& message, const wxString& caption, wxWindow* parent) {
    ShowMessageBox(message, caption, wxOK | wxICON_EXCLAMATION, parent);
}

}  // namespace

std::wstring VaultIdentifierText(uint64_t id) {
    // The longest result is 8 + 8 hex digits and the terminator, 17 of the 24 places. The low half
    // is padded to 8 digits so that its leading zeros survive: high 1 and low 2 give "100000002",
    // and identifier 5 gives "000000005".
    wchar_t text[24];
    std::swprintf(text, sizeof text / sizeof text[0], L"%X%08X", static_cast<unsigned>(id >> 32),
                  static_cast<unsigned>(id & 0xFFFFFFFFu));
    return text;
}

bool HasForbiddenVaultNameCharacter(const std::wstring& name) {
    return name.find_first_of(kForbiddenNameCharacters) != std::wstring::npos;
}

// The order matches AccessLevelText: None, Read-Only, Read/Write, Manager, then None again. A
// level above 3 also goes to 0, so an unexpected value re-enters the cycle.
uint8_t NextAccessLevel(uint8_t level) {
    return level >= 3 ? 0 : static_cast<uint8_t>(level + 1);
}

wxZrProperties::wxZrProperties(wxWindow* parent, TokenClient& client, int page)
    : VaultProperties(parent, "Encrypted Vault Properties"), tokenClient(&client) {
    // The page number counts the full notebook, so the selection is made before the load methods
    // remove pages.
    if (page >= 0 && static_cast<size_t>(page) < notebook->GetPageCount())
        notebook->SetSelection(static_cast<size_t>(page));
    // Only a token that may manage the vault may change its name: an empty
    // change tells which it is.
    canManage = client.vaultClient.SetVaultNameAndDescription("", "") == 0;
    // The load methods depend on what is set up to here: LoadAccessHistory passes historySort on,
    // and LoadGroupSharing and LoadGeneral read canManage.
    historySort = CompareAccessByTime;
    takeOwnershipCheck->SetToolTip(ApplyTokenTermsW(takeOwnershipCheck->GetToolTipText().ToStdWstring()));
    managementNote->SetLabel(ApplyTokenTermsW(managementNote->GetLabel().ToStdWstring()));
    groupHelpText->SetLabel(ApplyTokenTermsW(groupHelpText->GetLabel().ToStdWstring()));
    // Pages go from the highest index down, so the lower indices stay valid.
    LoadAccessHistory();
    LoadGroupSharing();
    LoadGeneral();
    // Filling the text fields raised text events: forgotten here.
    applyButton->Disable();
    // MarkChanged also ran for the events raised while loading. Without this reset, OK would save
    // a dialog nobody has edited.
    nameChanged = accessChanged = modified = false;
    Layout();
    Fit();
    Centre(wxBOTH);
    EndInnermostBusyCursor();
}

void wxZrProperties::LoadGeneral() {
    if (tokenClient->vaultClient.GetSessionInfo().vault_access_mode == kFileShareMode)
        SetTitle("File Share Properties");
    std::string name, description;
    uint64_t capacity = 0, freeSpace = 0, identifier = 0;
    {
        // The session lock is held just for the request and released before the controls are
        // filled.
        StateLockGuard guard(tokenClient->vaultClient.SessionLock());
        loadStatus =
            tokenClient->vaultClient.GetVaultInfo(&name, &description, &capacity, &freeSpace, &identifier);
    }
    if (loadStatus == 0) {
        loadedName = name;
        nameText->SetValue(Utf8ToWide(name));
        descriptionText->SetValue(Utf8ToWide(description));
        identifierValue->SetLabel(VaultIdentifierText(identifier));
        capacityBytesValue->SetLabel(FormatThousands(capacity) + L"  bytes");
        capacitySizeValue->SetLabel(FormatByteSize(capacity));
        // A free space of 0 is shown as not available, so no used space is worked out from it
        // either.
        if (freeSpace != 0) {
            // Guards the unsigned subtraction: a free space above the capacity, say 120 against
            // 100, gives 0 used bytes instead of wrapping to a huge number.
            const uint64_t used = capacity > freeSpace ? capacity - freeSpace : 0;
            usedBytesValue->SetLabel(FormatThousands(used) + L"  bytes");
            usedSizeValue->SetLabel(FormatByteSize(used));
            freeBytesValue->SetLabel(FormatThousands(freeSpace) + L"  bytes");
            freeSizeValue->SetLabel(FormatByteSize(freeSpace));
        } else {
            usedBytesValue->SetLabel("N/A");
            usedSizeValue->SetLabel(wxEmptyString);
            freeBytesValue->SetLabel("N/A");
            freeSizeValue->SetLabel(wxEmptyString);
        }
    }
    if (!canManage) {
        nameText->Disable();
        descriptionText->Disable();
    }
}

void wxZrProperties::LoadGroupSharing() {
    if (!canManage || tokenClient->vaultClient.GetSessionInfo().vault_access_mode == kKeylessMode) {
        RemoveNotebookPage(notebook, kGroupSharingPage);
        return;
    }
    groupList->InsertColumn(0, "Group", wxLIST_FORMAT_LEFT, 130);
    groupList->InsertColumn(1, "Privilege", wxLIST_FORMAT_LEFT,
                            ColumnWidthFor(groupList, 70, {L"Read/Write", L"Read-Only"}));
    tokenGroups = tokenClient->token.GetInfo(kInfoGroups).namedGroups;
    // Runs parallel to tokenGroups: the same index means the same group in both. Groups without an
    // entry in the access list keep level 0, "None".
    groupLevels.assign(tokenGroups.size(), 0);

    std::vector<MemberEntryBytes> holders;
    TokenId owner{{0, 0, 0, 0, 0}};
    // On failure the list stays without rows and holdersRead stays false, which makes ApplyAccess
    // refuse to save.
    if (tokenClient->vaultClient.GetVaultAccessList(holders, &owner) != 0) return;
    holdersRead = true;
    isOwner = owner == tokenClient->token.GetInfo(0).storedId;
    if (isOwner) {
        // An owner can't give ownership up here: the box is checked and locked. ApplyAccess still
        // reads it as checked and so sends the ownership flag for an owner too.
        takeOwnershipCheck->SetValue(true);
        takeOwnershipCheck->Disable();
    }
    // The token's own groups come first, one row for each, whether or not they have access. The
    // row stores the group's index, because row numbers alone would stop matching once rows are
    // deleted.
    for (size_t g = 0; g < tokenGroups.size(); ++g) {
        for (const MemberEntryBytes& holder : holders) {
            if (holder.id == tokenGroups[g].id) {
                groupLevels[g] = holder.privilege;
                break;
            }
        }
        const long row = groupList->InsertItem(groupList->GetItemCount(), Utf8ToWide(tokenGroups[g].name));
        groupList->SetItem(row, 1, AccessLevelText(groupLevels[g]));
        groupList->SetItemData(row, static_cast<long>(g));
    }
    // The remaining holders are shown by their formatted identifier, as the token has no name for
    // them. They are marked unknown and get no place in groupLevels, so their level can't be
    // edited.
    for (const MemberEntryBytes& holder : holders) {
        if (FindGroup(tokenGroups, holder.id) >= 0) continue;
        const long row =
            groupList->InsertItem(groupList->GetItemCount(), Utf8ToWide(FormatTokenId(holder.id)));
        groupList->SetItem(row, 1, AccessLevelText(holder.privilege));
        groupList->SetItemData(row, kUnknownHolder);
    }
}

// Fetches the sessions under the session lock and fills the history list from them. If the request
// fails, the whole page is removed and no error is shown.
void wxZrProperties::LoadAccessHistory() {
    int result;
    {
        StateLockGuard guard(tokenClient->vaultClient.SessionLock());
        result = tokenClient->vaultClient.FetchAccessSessions(accessRecords, nullptr, false);
    }
    if (result != 0) {
        RemoveNotebookPage(notebook, kHistoryPage);
        return;
    }
    FillAccessHistory(historyList,
                      {{L"Privilege", 70, AccessField::kPrivilege},
                       {ApplyTokenTermsW(L"Token used"), 180, AccessField::kTokenName},
                       {L"Access time", 127, AccessField::kTime}},
                      accessRecords, historySort);
}

// Takes the flag of the part that was edited, nameChanged or accessChanged, and sets modified
// along with it. The part flags are cleared by a successful save, while modified stays set.
void wxZrProperties::MarkChanged(bool& flag) {
    flag = true;
    applyButton->Enable();
    modified = true;
}

void wxZrProperties::OnTextChanged(wxCommandEvent&) {
    MarkChanged(nameChanged);
}

void wxZrProperties::OnTakeOwnership(wxCommandEvent&) {
    MarkChanged(accessChanged);
}

bool wxZrProperties::HasUnknownHolders() const {
    for (long row = 0; row < groupList->GetItemCount(); ++row) {
        if (RowData(groupList, row) == kUnknownHolder) return true;
    }
    return false;
}

bool wxZrProperties::DropUnknownHolders() {
    if (!HasUnknownHolders()) return true;
    if (!AskYes(ApplyTokenTermsW(L"This vault allows access to groups that are unknown to the USB token. If "
                                 L"group access is changed by this USB token, those groups will no longer "
                                 L"have access.\n\nWould you like to continue?"),
                "Removing Unknown Groups", this))
        return false;
    // Goes from the last row up, since deleting a row moves the ones below it: with unknown rows 3
    // and 4, removing 3 first would turn 4 into 3 and the loop would miss it.
    for (long row = groupList->GetItemCount() - 1; row >= 0; --row) {
        if (RowData(groupList, row) == kUnknownHolder) groupList->DeleteItem(row);
    }
    return true;
}

void wxZrProperties::OnGroupActivated(wxListEvent&) {
    if (!canManage) {
        Warn(
            "The current session does not have sufficient rights to change the group access for this vault. "
            "To change vault properties you must have Owner access rights.",
            "Insufficient Vault Access", this);
        return;
    }
    if (!DropUnknownHolders()) return;
    // Looked up only after the unknown rows are gone, because deleting them shifts row numbers and
    // may remove the selected row itself.
    const long first = groupList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first != -1) {
        const long firstGroup = RowData(groupList, first);
        // The first selected row decides the new level for the whole selection. With rows at
        // Read-Only (1) and Manager (3) selected, in that order, both become Read/Write (2).
        const uint8_t level = NextAccessLevel(
            firstGroup >= 0 && static_cast<size_t>(firstGroup) < groupLevels.size() ? groupLevels[firstGroup]
                                                                                    : 0);
        for (long row = first; row != -1;
             row = groupList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            const long group = RowData(groupList, row);
            if (group < 0 || static_cast<size_t>(group) >= groupLevels.size()) continue;
            groupLevels[static_cast<size_t>(group)] = level;
            groupList->SetItem(row, 1, AccessLevelText(level));
        }
    }
    // Marked even when no row is selected any more: dropping the unknown holders is itself a
    // change to save.
    MarkChanged(accessChanged);
}

void wxZrProperties::OnHistoryColumnClick(wxListEvent& event) {
    RecordCompare clicked = CompareAccessByTime;
    switch (event.GetColumn()) {
        case 0:
            clicked = CompareAccessByPrivilege;
            break;
        case 1:
            clicked = CompareAccessByTokenName;
            break;
        case 3:
            clicked = CompareAccessByTokenId;
            break;
        case 4:
            clicked = CompareAccessByAddress;
            break;
        default:
            break;
    }
    ResortAccessHistory(historyList, accessRecords, historySort, clicked);
}

void wxZrProperties::OnHistoryActivated(wxListEvent&) {
    const VaultAccessRecord* selected = SelectedAccessRecord(historyList, accessRecords);
    if (selected == nullptr) return;
    // Works on a copy, so that putting in the vault name leaves accessRecords as it was. The name
    // comes from the text field and may therefore be an edit not saved yet.
    VaultAccessRecord record = *selected;
    record.vault_name = WideToUtf8(nameText->GetValue().ToStdWstring());
    wxZrSessHistory history(this, *tokenClient, record);
    history.ShowModal();
}

void wxZrProperties::OnOK(wxCommandEvent&) {
    // Since modified outlives a successful Apply, pressing OK afterwards still ends with wxID_OK,
    // with nothing left to send.
    if (!modified) {
        EndModal(wxID_CANCEL);
        return;
    }
    if (ApplyChanges() == 0) EndModal(wxID_OK);
}

void wxZrProperties::OnApply(wxCommandEvent&) {
    ApplyChanges();
}

// Saves the name before the access and stops at the first failure. If the name is saved but the
// access is not, only accessChanged remains set, so the next try sends the access alone. The Apply
// button is disabled only when everything went through.
int wxZrProperties::ApplyChanges() {
    if (nameChanged) {
        if (int result = ApplyName(); result != 0) return result;
    }
    if (accessChanged) {
        if (int result = ApplyAccess(); result != 0) return result;
    }
    applyButton->Disable();
    return 0;
}

int wxZrProperties::ApplyName() {
    const std::wstring name = nameText->GetValue().ToStdWstring();
    const bool empty = name.empty();
    if (empty || HasForbiddenVaultNameCharacter(name)) {
        Warn(empty
                 ? wxString("Please enter a valid vault name to continue.")
                 : wxString(
                       "A vault name cannot contain any of the following characters:\n\t\\ / : * ? \" < > |"),
             "Invalid Vault Name", this);
        nameText->SetFocus();
        nameText->SelectAll();
        // A non-zero code makes ApplyChanges stop, so the dialog stays open with the text selected
        // for correction.
        return 123;
    }
    BusyCursorScope busy;
    const std::string utf8 = WideToUtf8(name);
    // The name read from the server goes as "no change".
    const int result = tokenClient->vaultClient.SetVaultNameAndDescription(
        utf8 == loadedName ? std::string() : utf8, WideToUtf8(descriptionText->GetValue().ToStdWstring()));
    tokenClient->ReportError("save vault settings", result);
    if (result != 0) return result;
    nameChanged = false;
    // The server now holds this name: renaming back to the first one later
    // must be sent, not taken for "no change".
    loadedName = utf8;
    return 0;
}

int wxZrProperties::ApplyAccess() {
    if (!holdersRead) {
        Warn("The group access of this vault could not be read, so it cannot be changed now.",
             "Group Access Not Saved", this);
        return kCancelledByUser;
    }
    // Unknown holders are not sent, so saving drops them: only after asking.
    if (!DropUnknownHolders()) return kCancelledByUser;
    // Asked only when ownership would really change hands. All questions come before the request,
    // so a refusal leaves the vault's access list untouched.
    if (!isOwner && takeOwnershipCheck->IsChecked() &&
        !AskYes(L"By taking vault ownership, the connected token will gain direct access to this vault. This "
                L"means that the former owner of this vault will only have access through group privileges "
                L"from now on.\n\nWould you like to continue and take ownership of this vault?",
                "Changing Vault Ownership", this))
        return kCancelledByUser;
    std::vector<MemberEntryBytes> holders;
    // Builds the complete new list from the rows. Groups at level 0 are included too, with that
    // level.
    for (long row = 0; row < groupList->GetItemCount(); ++row) {
        const long group = RowData(groupList, row);
        if (group < 0 || static_cast<size_t>(group) >= tokenGroups.size()) continue;
        holders.push_back(MemberEntryBytes{tokenGroups[static_cast<size_t>(group)].id,
                                           groupLevels[static_cast<size_t>(group)]});
    }
    for (const MemberEntryBytes& holder : holders) {
        // The Everyone question is put only if that group gets some access; at level 0 nothing is
        // asked.
        if (holder.privilege == 0 || holder.id != kEveryoneGroupId) continue;
        if (!AskYes(ApplyTokenTermsW(L"With the Everyone group enabled any USB token will be able to access "
                                     L"files in this vault.\n\nWould you like to continue and give access to "
                                     L"everyone?"),
                    "Giving Everyone Access", this))
            return kCancelledByUser;
    }
    BusyCursorScope busy;
    TokenVaultAccess access(tokenClient->token);
    const int result =
        tokenClient->vaultClient.SetVaultAccessList(access, holders, takeOwnershipCheck->IsChecked());
    tokenClient->ReportError("save group vault permissions", result);
    if (result != 0) return result;
    accessChanged = false;
    return 0;
}

}  // namespace Varnock
