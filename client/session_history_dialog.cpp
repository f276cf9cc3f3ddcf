/*
 * Formats session records as text and shows one vault access session with its file actions.
 * RecordTimeText and ActionRow turn raw record values into column texts. The dialog's constructor
 * fills the labels, requests the actions and, if that succeeds, builds one row from each ActionRow
 * result. Sorting reaches the records through the index stored with each row, so the actions
 * vector must keep its order while the list is in use.
 */
#include "client/session_history_dialog.h"

#include <wx/sizer.h>

#include "client/action_path.h"
#include "client/busy_cursor.h"
#include "platform/time_format.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {
namespace {

void SetTermsToolTip(wxWindow* window) {
    window->SetToolTip(ApplyTokenTermsW(window->GetToolTipText().ToStdWstring()));
}

}  // namespace

std::wstring RecordTimeText(uint64_t secondsSince1970) {
    // Times beyond what a signed count holds cannot be broken down: none shown.
    if (secondsSince1970 > static_cast<uint64_t>(INT64_MAX)) return std::wstring();
    return Utf8ToWide(Platform::FormatRecordTime(static_cast<int64_t>(secondsSince1970)));
}

// Splits the path into file name and folder, which are shown in separate columns with the time
// between them. The initializers must follow the field order of ActionRowTexts: action, file name,
// time, folder.
ActionRowTexts ActionRow(const SessionActionRecord& action) {
    ActionPathParts path = SplitActionPath(Utf8ToWide(action.path));
    return ActionRowTexts{Utf8ToWide(action.action_text), std::move(path.fileName),
                          RecordTimeText(action.time), std::move(path.folder)};
}

wxZrSessHistory::wxZrSessHistory(wxWindow* parent, TokenClient& tokenClient, const VaultAccessRecord& record)
    : SessionHistory(parent, "Encrypted Vault Session History") {
    BusyCursorScope busy;
    tokenUsedValue->SetLabel(Utf8ToWide(record.token_name));
    vaultValue->SetLabel(Utf8ToWide(record.vault_name));
    connectionTimeValue->SetLabel(RecordTimeText(record.connection_time));
    clientAddressValue->SetLabel(Utf8ToWide(record.client_address));
    clientVersionValue->SetLabel(Utf8ToWide(record.client_version));
    tokenIdValue->SetLabel(Utf8ToWide(FormatTokenId(record.token)));
    privilegeValue->SetLabel(AccessPrivilegeText(record.privilege));

    const int result = tokenClient.vaultClient.ListSessionActions(record.session_id, actions);
    if (result == 0) {
        FillActions();
    } else {
        // The details alone.
        actionList->Hide();
        // Fit below sizes the window from the sizer, so this minimum has to be in place before it.
        GetSizer()->SetMinSize(wxSize(520, 186));
    }
    SetTermsToolTip(tokenUsedValue);
    SetTermsToolTip(tokenIdValue);
    tokenUsedLabel->SetLabel(ApplyTokenTermsW(tokenUsedLabel->GetLabel().ToStdWstring()));
    Layout();
    Refresh();
    Fit();
    Centre(wxBOTH);
    if (result != 0 && result != kErrorAccessDenied && result != kErrorNotSupported) {
        // Ends the busy cursor first, so that it is not still showing while the error is reported.
        busy.End();
        tokenClient.ReportError("read the action log for this session", result);
    }
}

void wxZrSessHistory::FillActions() {
    BusyCursorScope busy;
    actionList->InsertColumn(0, "Action", wxLIST_FORMAT_LEFT, 77);
    actionList->InsertColumn(1, "File name", wxLIST_FORMAT_LEFT, 160);
    actionList->InsertColumn(2, "Date and time", wxLIST_FORMAT_LEFT, 124);
    actionList->InsertColumn(3, "Folder path", wxLIST_FORMAT_LEFT, 110);
    ActionSortDirection = 1;
    for (size_t i = 0; i < actions.size(); ++i) {
        const ActionRowTexts texts = ActionRow(actions[i]);
        const long row = actionList->InsertItem(static_cast<long>(i), texts.action);
        actionList->SetItem(row, 1, texts.fileName);
        actionList->SetItem(row, 2, texts.time);
        actionList->SetItem(row, 3, texts.folder);
        // Sorting moves rows but not the vector, so the row's first position is kept as its
        // lasting link to the record.
        actionList->SetItemData(row, static_cast<long>(i));
    }
    SortActions();
}

// Hands the vector over before each sort, since the compare functions receive item data, not
// records.
void wxZrSessHistory::SortActions() {
    SetSortRecordList(&actions);
    actionList->SortItems(actionSort, 0);
}

void wxZrSessHistory::OnColumnClick(wxListEvent& event) {
    RecordCompare compare = CompareActionByTime;
    switch (event.GetColumn()) {
        case 0:
            compare = CompareActionByText;
            break;
        case 1:
            compare = CompareActionByFileName;
            break;
        case 3:
            compare = CompareActionByFolder;
            break;
        default:
            break;
    }
    // Compared before actionSort is replaced, as the old value tells whether the same column was
    // clicked again. Clicking "File name" twice after filling sorts with direction 1, then with
    // -1.
    if (compare == actionSort) ActionSortDirection = static_cast<int8_t>(-ActionSortDirection);
    actionSort = compare;
    SortActions();
}

}  // namespace Varnock
