/*
 * Turns access and action records into list texts and keeps an access history sortable. Each row
 * carries its record's index as item data, which stays with the row when sorting moves it, so a
 * selected row still leads back to its record. The sort direction and the record list are shared
 * state outside the list control, and both are set before each sort. The records must therefore
 * outlive the list's use and keep their order.
 */
#include "client/properties/history_lists.h"

#include <wx/listctrl.h>

#include <algorithm>

#include "client/properties/action_path.h"
#include "platform/time_format.h"
#include "token/text.h"

namespace Varnock {

// The codes are characters, not numbers: '1' (49) reads "Read", while a plain 1 falls to the
// default, "Manager".
const wchar_t* AccessPrivilegeText(uint8_t code) {
    switch (code) {
        case '0':
            return L"Blocked";
        case '1':
            return L"Read";
        case '2':
            return L"Write";
        default:
            return L"Manager";
    }
}

std::wstring RecordTimeText(uint64_t secondsSince1970) {
    // Larger values would turn negative in the signed cast and show a wrong date.
    if (secondsSince1970 > static_cast<uint64_t>(INT64_MAX)) return std::wstring();
    return Utf8ToWide(Platform::FormatRecordTime(static_cast<int64_t>(secondsSince1970)));
}

ActionRowTexts ActionRow(const SessionActionRecord& action) {
    // Not const, so that both parts can be moved into the row.
    ActionPathParts path = SplitActionPath(Utf8ToWide(action.path));
    return ActionRowTexts{Utf8ToWide(action.action_text), std::move(path.fileName),
                          RecordTimeText(action.time), std::move(path.folder)};
}

int ColumnWidthFor(wxListCtrl* list, int width, std::initializer_list<const wchar_t*> samples) {
    // GTK's cell padding on both sides and the heading's separator.
    constexpr int kCellPadding = 16;
    // Widths only grow: from 60, a sample 70 pixels wide gives 86, and a following one of 40
    // changes nothing.
    for (const wchar_t* sample : samples)
        width = std::max(width, list->GetTextExtent(sample).x + kCellPadding);
    return width;
}

namespace {

std::wstring FieldText(const VaultAccessRecord& record, AccessField field) {
    switch (field) {
        case AccessField::kPrivilege:
            return AccessPrivilegeText(record.privilege);
        case AccessField::kTokenName:
            return Utf8ToWide(record.token_name);
        case AccessField::kVaultName:
            return Utf8ToWide(record.vault_name);
        case AccessField::kTime:
            return RecordTimeText(record.connection_time);
    }
    return std::wstring();
}

}  // namespace

void FillAccessHistory(wxListCtrl* list, const std::vector<AccessColumn>& columns,
                       const std::vector<VaultAccessRecord>& records, RecordCompare sort) {
    for (size_t c = 0; c < columns.size(); ++c) {
        int width = columns[c].width;
        if (columns[c].field == AccessField::kTime) width = ColumnWidthFor(list, width, {kTimeSample});
        if (columns[c].field == AccessField::kPrivilege)
            width = ColumnWidthFor(list, width, {L"Manager", L"Blocked"});
        list->InsertColumn(static_cast<long>(c), columns[c].heading, wxLIST_FORMAT_LEFT, width);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // The first column's text creates the row and the others are set on it, so at least one
        // column is needed when there are records.
        const long row = list->InsertItem(static_cast<long>(i), FieldText(records[i], columns[0].field));
        for (size_t c = 1; c < columns.size(); ++c)
            list->SetItem(row, static_cast<long>(c), FieldText(records[i], columns[c].field));
        list->SetItemData(row, static_cast<long>(i));
    }
    // Reset for every filled list, since the direction may be left over from another one.
    AccessSortDirection = 1;
    SetSortRecordList(&records);
    list->SortItems(sort, 0);
}

void ResortAccessHistory(wxListCtrl* list, const std::vector<VaultAccessRecord>& records,
                         RecordCompare& current, RecordCompare clicked) {
    // From direction 1, a second click on the same heading gives -1 and a third 1 again; another
    // heading clicked at -1 sorts by its field, still at -1.
    if (clicked == current) AccessSortDirection = static_cast<int8_t>(-AccessSortDirection);
    current = clicked;
    // Set again because another history may have been filled or sorted since.
    SetSortRecordList(&records);
    list->SortItems(current, 0);
}

const VaultAccessRecord* SelectedAccessRecord(wxListCtrl* list, const std::vector<VaultAccessRecord>& records) {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1) return nullptr;
    // The visible row is only a position: after sorting, row 0 may carry index 5 and means
    // records[5]. An index beyond the records gives null.
    const size_t index = static_cast<size_t>(list->GetItemData(row));
    return index < records.size() ? &records[index] : nullptr;
}

}  // namespace Varnock
