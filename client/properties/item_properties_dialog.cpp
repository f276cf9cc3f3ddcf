/*
 * Runs the properties dialog of one token or group. The constructor fills the pages from the item,
 * the server and the token, and drops pages that don't apply. The event handlers hold edits in
 * memory and note in flags what kind of change was made; nothing is saved until OK or Apply
 * reaches ApplyChanges. That first queues the management policy for the chosen duplicates, then
 * saves the item itself, and clears the flags only once that save succeeds. Rows of the group
 * check list and entries of `masterGroups` share indices, which is how a checked row turns into a
 * group.
 */
#include "client/properties/item_properties_dialog.h"

#include "client/busy_cursor.h"
#include "client/properties/duplicate_select_dialog.h"
#include "client/properties/history_lists.h"
#include "client/properties/item_property_rules.h"
#include "client/master/lock_personalize_dialog.h"
#include "client/master/master_dialog.h"
#include "client/properties/notebook_pages.h"
#include "client/properties/session_history_dialog.h"
#include "client/master/token_setting_controls.h"
#include "client/token_ui.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "token/text.h"
#include "token/token_info.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {

namespace {

// Indices into the full notebook. Each is valid only while no page below it has been removed.
constexpr size_t kManagementPage = 1;
constexpr size_t kDuplicatesPage = 2;
constexpr size_t kHistoryPage = 3;
constexpr int kNoticeWrap = 320;
// Encrypted cloud storage, which a session's vault needs.
constexpr uint32_t kCloudStorageFeature = 8;

void ApplyTermsToLabel(wxWindow* window) {
    window->SetLabel(ApplyTokenTermsW(window->GetLabel().ToStdWstring()));
}

std::string Utf8Of(const wxString& text) {
    return WideToUtf8(text.ToStdWstring());
}

// The lock fields of a request: what a queued personalization carries.
struct LockFields {
    uint8_t given = 0;
    std::string description;
    std::string pin;
    ~LockFields() { Platform::WipeSecret(pin); }
};

// The result holds its own copy of the pin and wipes it on destruction, so a temporary can be
// passed straight to PutLock.
LockFields TakeLock(const TokenOperationRequest& request) {
    return LockFields{request.lockGiven, request.description, request.pin};
}

void PutLock(TokenOperationRequest& request, const LockFields& lock) {
    request.lockGiven = lock.given;
    request.description = lock.description;
    // Wiped before the assignment, which may free the old buffer or leave the tail of a longer pin
    // in it.
    Platform::WipeSecret(request.pin);
    request.pin = lock.pin;
}

}  // namespace

wxItProperties::wxItProperties(wxWindow* parent, const VaultItem& source, TokenClient& client, int page,
                               const std::vector<VaultItem>* listed, bool manageable)
    : ItemProperties(parent, "USB security token Properties"),
      tokenClient(&client),
      item(source),
      listedItems(listed) {
    // `page` counts in the full notebook, so the selection has to happen before the loaders remove
    // pages. A value out of range, such as -1, leaves the notebook's own selection.
    if (page >= 0 && static_cast<size_t>(page) < notebook->GetPageCount())
        notebook->SetSelection(static_cast<size_t>(page));
    historySort = CompareAccessByTime;
    for (wxWindow* label :
         std::initializer_list<wxWindow*>{blockNotice, blockCheck, resetNotice, changeNotice, groupsNotice,
                                          duplicatesLabel, duplicatesNotice})
        ApplyTermsToLabel(label);
    // Pages go from the highest index down, so the lower indices stay valid.
    LoadAccessHistory();
    LoadDuplicates();
    LoadManagement(manageable);
    // Comes after LoadAccessHistory because it reads `canManage`, which that call may have
    // cleared.
    LoadGeneral();
    // Filling the fields raised their events: forgotten here.
    applyButton->Disable();
    fieldsChanged = duplicatesChanged = managementChanged = groupsChanged = modified = false;
    // Has to follow LoadGeneral, which may replace the title for a group.
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    // Sized to the pages and rows left: GTK keeps a window's first size otherwise.
    FitToShownRows(*this);
    Centre(wxBOTH);
    EndInnermostBusyCursor();
}

wxItProperties::~wxItProperties() {
    // The timer calls back into this dialog, so it is stopped before any member goes away.
    timer_.Stop();
    Platform::WipeSecret(policy.request.pin);
}

// For a software group the type test short-circuits and the server is not asked. A failed listing
// is not reported: it removes the page and clears `canManage`, which makes LoadGeneral disable the
// name and block controls.
void wxItProperties::LoadAccessHistory() {
    const TokenId id = ParseTokenId(item.id_text);
    if (item.item_type == kItemBrandGroup ||
        tokenClient->vaultClient.ListAccessSessions(accessRecords, &id, item.item_type == kItemTokenGroup) !=
            0) {
        RemoveNotebookPage(notebook, kHistoryPage);
        canManage = false;
        return;
    }
    std::vector<AccessColumn> columns = {{L"Privilege", 70, AccessField::kPrivilege},
                                         {L"Vault name", 150, AccessField::kVaultName}};
    if (item.item_type == kItemToken) {
        columns.push_back({L"Access time", 140, AccessField::kTime});
    } else {
        columns.push_back({L"Token used", 150, AccessField::kTokenName});
        columns.push_back({L"Access time", 124, AccessField::kTime});
    }
    FillAccessHistory(historyList, columns, accessRecords, historySort);
}

void wxItProperties::LoadDuplicates() {
    if (item.item_type != kItemToken) {
        RemoveNotebookPage(notebook, kDuplicatesPage);
        return;
    }
    duplicatesList->InsertColumn(0, "Unique ID", wxLIST_FORMAT_LEFT, 130);
    duplicatesList->InsertColumn(1, "Status", wxLIST_FORMAT_LEFT, 70);
    const std::vector<DuplicateMember> members = item.DuplicateMembers();
    for (size_t i = 0; i < members.size(); ++i) {
        const DuplicateMember& member = members[i];
        const long row =
            duplicatesList->InsertItem(static_cast<long>(i), Utf8ToWide(FormatTokenId(member.id)));
        duplicatesList->SetItem(row, 1, member.blocked != 0 ? "Blocked" : "Active");
        // The row carries the member's index, by which OnDuplicateActivated finds the member
        // again.
        duplicatesList->SetItemData(row, static_cast<long>(i));
    }
}

// Keeps row i of the check list equal to `masterGroups[i]`; every append to one must be matched in
// the other, since the toggle rule and the queued request look groups up by row. The token
// supplies the first rows, with only Everyone checked; the server's listing then checks the groups
// it names.
void wxItProperties::LoadManagement(bool manageable) {
    if (!manageable || item.item_type != kItemToken) {
        RemoveNotebookPage(notebook, kManagementPage);
        return;
    }
    policy.request.description = LockDescriptionFromName(item.name);
    masterGroups = tokenClient->token.GetInfo(kInfoGroups).namedGroups;
    // Names are shown as they are: a check list takes no mnemonics.
    for (const TokenGroup& group : masterGroups) {
        const unsigned row = static_cast<unsigned>(groupsCheckList->Append(Utf8ToWide(group.name)));
        if (group.id == kEveryoneGroupId) groupsCheckList->Check(row);
    }
    if (listedItems == nullptr) return;
    for (const VaultItem& listed : *listedItems) {
        if (listed.item_type != kItemTokenGroup) continue;
        const TokenId id = ParseTokenId(listed.id_text);
        int at = FindGroup(masterGroups, id);
        // A group the server lists but the token did not name gets a new row in both lists. With
        // two groups from the token, the first such group becomes `masterGroups[2]` and Append
        // returns 2.
        if (at < 0) {
            masterGroups.push_back(TokenGroup{id, listed.name, 1});
            at = groupsCheckList->Append(Utf8ToWide(listed.name));
        }
        groupsCheckList->Check(static_cast<unsigned>(at));
    }
}

void wxItProperties::LoadGeneral() {
    descriptionText->SetValue(Utf8ToWide(item.name));
    telephoneText->SetValue(Utf8ToWide(item.TelephoneText()));
    emailText->SetValue(Utf8ToWide(item.EmailText()));
    duplicateIdValue->SetLabel(Utf8ToWide(item.id_text));
    blockCheck->SetValue(item.BlockedFlag() != 0);
    if (item.item_type == kItemBrandGroup || item.item_type == kItemTokenGroup) {
        // Hidden but not emptied: ApplyChanges reads both fields for groups too, so the values
        // loaded above are written back unchanged.
        for (wxWindow* window :
             std::initializer_list<wxWindow*>{emailLabel, emailText, telephoneLabel, telephoneText})
            window->Hide();
        descriptionLabel->SetLabel("Group Name:");
        duplicateIdLabel->SetLabel("Group ID:");
        std::wstring notice;
        if (item.item_type == kItemBrandGroup) {
            SetTitle("Varnock Software Group Properties");
            std::string site;
            Platform::DeploymentSettings::Get().GetString("client", "software_group_site", site);
            notice = ApplyTokenTermsW(L"Software groups are managed at " + Utf8ToWide(site) +
                                      L". There you will be able to add, remove, and modify groups that you "
                                      L"manage.");
            blockCheck->Hide();
        } else {
            SetTitle(ApplyTokenTermsW(L"USB token Group Properties"));
            notice = ApplyTokenTermsW(
                L"USB token groups can be blocked making an efficient way to freeze access for a whole group "
                L"of "
                L"tokens.\n\nAttempts to use a blocked group to access a vault will show up in the Access "
                L"History "
                L"with blocked access.\n");
            blockCheck->SetLabel(ApplyTokenTermsW(L"Block the use of this group for all tokens"));
        }
        blockNotice->SetLabel(notice);
        blockNotice->Wrap(kNoticeWrap);
        generalPage->Layout();
        notebook->Fit();
    }
    // Reached with `canManage` false for software groups and after a failed history listing.
    if (!canManage) {
        descriptionText->Disable();
        blockCheck->Disable();
        blockNotice->Disable();
    }
}

// `flag` names the kind of change and is cleared by a successful save. `modified` stays set after
// that, so OnOK can still tell that something was changed while the dialog was open.
void wxItProperties::MarkChanged(bool& flag) {
    flag = true;
    applyButton->Enable();
    modified = true;
}

void wxItProperties::OnFieldChanged(wxCommandEvent&) {
    MarkChanged(fieldsChanged);
}

void wxItProperties::OnReset(wxCommandEvent&) {
    // The token's user personalizes it again.
    policy.request.lockGiven = 1;
    policy.request.description.clear();
    // Wiped before clear(), which only resets the length and leaves the characters in the buffer.
    Platform::WipeSecret(policy.request.pin);
    policy.request.pin.clear();
    resetButton->Disable();
    MarkChanged(managementChanged);
}

void wxItProperties::OnChange(wxCommandEvent&) {
    wxLockPersonalize lock(this, &policy);
    if (lock.ShowModal() != wxID_OK) return;
    // OnReset disabled the button; a personalization confirmed here can be reset again.
    resetButton->Enable();
    MarkChanged(managementChanged);
}

// Decides by row whether the toggle stands. An allowed one sets both `groupsChanged`, which makes
// the request replace the group list, and `managementChanged`, which makes ApplyChanges queue a
// request at all. A refused one changes no flag and leaves the row to the timer.
void wxItProperties::OnGroupToggled(wxCommandEvent& event) {
    // Forgets the row of an earlier refusal, so that Notify corrects the present one alone.
    keptChecks.assign(masterGroups.size(), false);
    const int row = event.GetInt();
    if (row < 0 || static_cast<size_t>(row) >= masterGroups.size()) return;
    const GroupRemoval rule = GroupRemovalRule(ParseTokenId(item.id_text), masterGroups[row].id);
    if (rule == GroupRemoval::kAllowed) {
        groupsChanged = true;
        MarkChanged(managementChanged);
        return;
    }
    ShowMessageBox(rule == GroupRemoval::kCreatedByMaster
                       ? "This group was created by this Master and cannot be removed."
                       : "The Everyone group cannot be removed from this token.",
                   "Cannot Remove Group", wxOK | wxICON_EXCLAMATION, this);
    keptChecks[static_cast<size_t>(row)] = true;
    // The check mark is put back from the timer, after this event handler has returned.
    timer_.StartOnce(1);
}

// The last Check call decides, so a kept row ends checked whatever state the click left. In
// wxWidgets Check raises no event, so this does not lead back into OnGroupToggled.
void wxItProperties::Notify() {
    for (size_t row = 0; row < keptChecks.size() && row < groupsCheckList->GetCount(); ++row) {
        if (!keptChecks[row]) continue;
        groupsCheckList->Check(static_cast<unsigned>(row), false);
        groupsCheckList->Check(static_cast<unsigned>(row), true);
    }
}

void wxItProperties::OnGroupListClick(wxMouseEvent& event) {
    // Lets the control handle the click as usual too.
    event.Skip();
    const int row = ToggleItemByName(groupsCheckList, event.GetPosition());
    if (row == wxNOT_FOUND) return;
    // The row goes through OnGroupToggled in an event built here, so a toggle by name obeys the
    // same removal rule as a click on the box.
    wxCommandEvent toggled(wxEVT_CHECKLISTBOX, groupsCheckList->GetId());
    toggled.SetInt(row);
    OnGroupToggled(toggled);
}

// The first selected row decides for the whole selection, which therefore ends in one state. With
// an active row first and a blocked one second, both become blocked; with the blocked one first,
// both become active. The result goes into `item` and reaches the server at the next save.
void wxItProperties::OnDuplicateActivated(wxListEvent&) {
    const long first = duplicatesList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first != -1) {
        std::vector<DuplicateMember> members = item.DuplicateMembers();
        const size_t firstMember = static_cast<size_t>(duplicatesList->GetItemData(first));
        const bool block = firstMember < members.size() && members[firstMember].blocked == 0;
        for (long row = first; row != -1;
             row = duplicatesList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            const size_t member = static_cast<size_t>(duplicatesList->GetItemData(row));
            if (member >= members.size()) continue;
            members[member].blocked = block ? 1 : 0;
            duplicatesList->SetItem(row, 1, block ? "Blocked" : "Active");
        }
        item.SetDuplicateMembers(members);
    }
    MarkChanged(duplicatesChanged);
}

void wxItProperties::OnHistoryColumnClick(wxListEvent& event) {
    // Remains the choice for columns without a case, such as column 3, the access time of a group.
    RecordCompare clicked = CompareAccessByTime;
    switch (event.GetColumn()) {
        case 0:
            clicked = CompareAccessByPrivilege;
            break;
        case 1:
            clicked = CompareAccessByVaultName;
            break;
        case 2:
            // "Access time" for a token, "Token used" for a group: both by
            // token identifier, equal identifiers by time.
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

void wxItProperties::OnHistoryActivated(wxListEvent&) {
    const VaultAccessRecord* selected = SelectedAccessRecord(historyList, accessRecords);
    if (selected == nullptr) return;
    // Copied because the dialogs below run their own event loops, during which the list can still
    // change.
    const VaultAccessRecord record = *selected;
    // A record without a vault identifier skips both the feature check and the opening. With one,
    // a failed check ends the call before the history is shown.
    if (!record.vault_id_text.empty()) {
        const TokenInfo info = tokenClient->token.GetInfo(0);
        if (CheckFeatureEnabled(info, kCloudStorageFeature, this, false) != 0) return;
        TokenVaultAccess access(tokenClient->token);
        tokenClient->vaultClient.OpenVault(access, record.vault_id_text);  // the history opens either way
    }
    wxZrSessHistory history(this, *tokenClient, record);
    history.ShowModal();
}

void wxItProperties::OnOK(wxCommandEvent&) {
    // Tests `modified`, not the separate flags: after an edit and a successful Apply, ApplyChanges
    // finds nothing left to do and returns 0, and the dialog still ends with wxID_OK, which tells
    // the caller that something was saved.
    if (!modified) {
        EndModal(wxID_CANCEL);
        return;
    }
    if (ApplyChanges() == 0) EndModal(wxID_OK);
}

void wxItProperties::OnApply(wxCommandEvent&) {
    ApplyChanges();
}

// Builds one request in `policy` and saves it once per chosen member, changing only the target and
// the lock fields between saves. `membership` receives the identifiers of the checked groups for
// the caller's own save of the item. An error stops the loop, and members handled before it keep
// what was queued for them.
int wxItProperties::QueueManagementChanges(std::vector<TokenId>& membership) {
    const std::vector<DuplicateMember> members = item.DuplicateMembers();
    wxDuplicateSelect selector(this, members);
    // A single member needs no choice: the selector is not shown, and the loop below skips its
    // check list. The busy cursor starts only after this dialog has closed.
    if (members.size() > 1 && selector.ShowModal() != wxID_OK) return kCancelledByUser;
    BusyCursorScope busy;
    TokenOperationRequest& request = policy.request;
    policy.max_uses = 1;
    policy.name = Utf8Of(descriptionText->GetValue());
    request.type = kOperationModify;
    // A changed membership replaces the token's groups, so that an unchecked
    // group leaves the token with its key; without a change no list is sent.
    request.fullModification = groupsChanged ? 1 : 0;
    request.groups.clear();
    // With rows 0 and 2 checked, `membership` gets those two identifiers in any case, while the
    // request gets the two groups only if the membership changed. The limit counts groups in the
    // request, so it takes effect only then.
    for (unsigned row = 0; row < groupsCheckList->GetCount() && row < masterGroups.size(); ++row) {
        // The request may reach 201 groups.
        if (!groupsCheckList->IsChecked(row) || request.groups.size() >= kMaxQueuedGroups) continue;
        // Groups in the request are what gives it a group list.
        if (groupsChanged) request.groups.push_back(masterGroups[row]);
        membership.push_back(masterGroups[row].id);
    }
    // What the user set (Reset or Change); every member starts from it, or
    // else from its own queued personalization, never from the member before.
    const LockFields userLock = TakeLock(request);
    // Puts the user's lock back into the request on every way out, so that a later Apply does not
    // start from a member's queued personalization. Declared after `userLock`, it is destroyed
    // first and can still read it.
    struct Restore {
        TokenOperationRequest& request;
        const LockFields& lock;
        ~Restore() { PutLock(request, lock); }
    } restore{request, userLock};
    TokenVaultAccess access(tokenClient->token);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members.size() > 1 && !selector.duplicateCheckList->IsChecked(static_cast<unsigned>(i))) continue;
        const TokenId member = members[i].id;
        policy.policy_id = TokenItemId(member);
        policy.target = member;
        VaultItem copy = item;
        copy.id_text = FormatTokenId(member);
        PutLock(request, userLock);
        if (!userLock.given) {
            std::string queuedName;
            ManagementPolicy queued;
            int result = tokenClient->vaultClient.GetPolicy(access, copy.id_text, queuedName, queued);
            if (result == kErrorFileNotFound) result = 0;  // nothing queued yet
            if (result == 0 && queued.valid) PutLock(request, TakeLock(queued.request));
            // Done before the error check, so the early return does not leave the pin behind
            // either.
            Platform::WipeSecret(queued.request.pin);
            if (tokenClient->ReportError("apply management changes", result) != 0) return result;
        }
        const int result = tokenClient->vaultClient.SaveItem(access, copy, &policy, nullptr);
        if (tokenClient->ReportError("apply management changes", result) != 0) return result;
    }
    return 0;
}

// The name is checked before anything is sent. A cancelled or failed queueing returns before
// `item` takes the field values. All flags stay set after a failure, so the next Apply repeats
// both steps.
int wxItProperties::ApplyChanges() {
    // `groupsChanged` needs no test of its own, because OnGroupToggled sets it together with
    // `managementChanged`.
    if (!fieldsChanged && !managementChanged && !duplicatesChanged) return 0;
    if (descriptionText->GetValue().empty()) {
        ShowMessageBox("Please provide a name for this item in order to continue.", "Invalid Name",
                       wxOK | wxICON_EXCLAMATION, this);
        descriptionText->SetFocus();
        return kCancelledByUser;
    }
    std::vector<TokenId> membership;
    if (managementChanged) {
        if (int result = QueueManagementChanges(membership); result != 0) return result;
    }
    BusyCursorScope busy;
    item.SetBlockedFlag(blockCheck->GetValue() ? 1 : 0);
    item.name = Utf8Of(descriptionText->GetValue());
    item.SetEmailText(Utf8Of(emailText->GetValue()));
    item.SetTelephoneText(Utf8Of(telephoneText->GetValue()));
    TokenVaultAccess access(tokenClient->token);
    const int result =
        tokenClient->vaultClient.SaveItem(access, item, nullptr, membership.empty() ? nullptr : &membership);
    tokenClient->ReportError("apply changes", result);
    if (result == 0) {
        if (managementChanged) {
            // The busy cursor ends before the message waits for the user. The message depends on
            // `managementChanged`, so the flags are cleared after it.
            busy.End();
            ShowMessageBox(
                ApplyTokenTermsW(L"Changes made to this USB token will be applied as soon as possible "
                                 L"during a remote management session. To start a remote management "
                                 L"session now, click on the remote management toolbar icon."),
                "Changes are Pending", wxOK | wxICON_INFORMATION, this);
        }
        fieldsChanged = duplicatesChanged = managementChanged = groupsChanged = false;
        applyButton->Disable();
    }
    return result;
}

}  // namespace Varnock
