// What the access histories and the action log show in their report lists,
// and how a heading click re-sorts a history.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/properties/record_sort.h"
#include "vault/items/history_records.h"

class wxListCtrl;

namespace Varnock {

// The privilege code of an access record: "Blocked" ('0'), "Read" ('1'),
// "Write" ('2'), else "Manager".
const wchar_t* AccessPrivilegeText(uint8_t code);
// A record time in local time, "%m/%d/%Y %I:%M %p"; empty when it cannot be
// broken down.
std::wstring RecordTimeText(uint64_t secondsSince1970);

// The columns of an action row: action, file name, date and time, folder.
struct ActionRowTexts {
    std::wstring action, fileName, time, folder;
};
ActionRowTexts ActionRow(const SessionActionRecord& action);

// A column width of at least `width` that shows each sample whole: widths
// chosen for another toolkit's font would cut GTK's texts.
int ColumnWidthFor(wxListCtrl* list, int width, std::initializer_list<const wchar_t*> samples);
// A record time as wide as any.
inline constexpr wchar_t kTimeSample[] = L"12/31/2026 12:59 PM";

// The fields an access history shows, one per column.
enum class AccessField { kPrivilege, kTokenName, kVaultName, kTime };
struct AccessColumn {
    std::wstring heading;
    int width;
    AccessField field;
};

// Inserts the columns and one row per record (row data = its index), then
// sorts newest first in the shared state's terms: direction 1, `sort`.
void FillAccessHistory(wxListCtrl* list, const std::vector<AccessColumn>& columns,
                       const std::vector<VaultAccessRecord>& records, RecordCompare sort);
// A heading click: the same comparison again reverses the direction, another
// keeps it; `current` becomes `clicked` and the list is sorted.
void ResortAccessHistory(wxListCtrl* list, const std::vector<VaultAccessRecord>& records,
                         RecordCompare& current, RecordCompare clicked);
// The record of the selected row (row data = its index), or null.
const VaultAccessRecord* SelectedAccessRecord(wxListCtrl* list, const std::vector<VaultAccessRecord>& records);

}  // namespace Varnock
