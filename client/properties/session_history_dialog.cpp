/*
 * Shows one vault access session in a dialog and lists the file actions returned for it. The
 * constructor fills the labels from the record, requests the actions, then either fills the list
 * or hides it. Each row carries its index in the actions vector as item data, so a sort can still
 * find the record after the rows have moved. A column click picks a compare function and sorts the
 * rows again.
 */
#include "client/properties/session_history_dialog.h"

#include <wx/sizer.h>

#include "client/busy_cursor.h"
#include "client/properties/history_lists.h"
#include "client/master/master_dialog.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {
namespace {

void SetTermsToolTip(wxWindow* window) {
    window->SetToolTip(ApplyTokenTermsW(window->GetToolTipText().ToStdWstring()));
}

}  // namespace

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
        // Set before the layout and fitting below, so that the dialog without its list gets no
        // smaller than 520 by 186.
        GetSizer()->SetMinSize(wxSize(520, 186));
    }
    SetTermsToolTip(tokenUsedValue);
    SetTermsToolTip(tokenIdValue);
    tokenUsedLabel->SetLabel(ApplyTokenTermsW(tokenUsedLabel->GetLabel().ToStdWstring()));
    Layout();
    Refresh();
    // Sized to what is shown: GTK keeps a window's first size otherwise.
    FitToShownRows(*this);
    Centre(wxBOTH);
    // Access denied and not supported are passed over in silence: the dialog then shows the
    // session details only.
    if (result != 0 && result != kErrorAccessDenied && result != kErrorNotSupported) {
        busy.End();
        tokenClient.ReportError("read the action log for this session", result);
    }
}

void wxZrSessHistory::FillActions() {
    BusyCursorScope busy;
    actionList->InsertColumn(0, "Action", wxLIST_FORMAT_LEFT,
                             ColumnWidthFor(actionList, 77, {L"Downloaded", L"Uploaded"}));
    actionList->InsertColumn(1, "File name", wxLIST_FORMAT_LEFT, 160);
    actionList->InsertColumn(2, "Date and time", wxLIST_FORMAT_LEFT,
                             ColumnWidthFor(actionList, 124, {kTimeSample}));
    actionList->InsertColumn(3, "Folder path", wxLIST_FORMAT_LEFT, 110);
    ActionSortDirection = 1;
    for (size_t i = 0; i < actions.size(); ++i) {
        const ActionRowTexts texts = ActionRow(actions[i]);
        const long row = actionList->InsertItem(static_cast<long>(i), texts.action);
        actionList->SetItem(row, 1, texts.fileName);
        actionList->SetItem(row, 2, texts.time);
        actionList->SetItem(row, 3, texts.folder);
        actionList->SetItemData(row, static_cast<long>(i));
    }
    SortActions();
}

void wxZrSessHistory::SortActions() {
    // The compare function is handed just the item data of two rows, so the vector those indices
    // refer to must be set before SortItems runs.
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
    // A click on the column already sorted turns the direction, 1 to -1 or back; another column
    // keeps the current direction. After filling, the sort is by time with 1, so a first click on
    // "Date and time" gives -1.
    if (compare == actionSort) ActionSortDirection = static_cast<int8_t>(-ActionSortDirection);
    actionSort = compare;
    SortActions();
}

}  // namespace Varnock
