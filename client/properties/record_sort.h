// How the access histories and a session's action log sort by a clicked
// column. A list control sorts its rows with one of these functions; each row
// carries the index of its record in the list that `SortRecordList` names,
// which the dialog sets right before every sort. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vault/items/history_records.h"

namespace Varnock {

// The list a sort reads: one of the two, the other null.
struct SortRecordListRef {
    const std::vector<VaultAccessRecord>* accessRecords = nullptr;
    const std::vector<SessionActionRecord>* actions = nullptr;
};

extern SortRecordListRef SortRecordList;
// 1 or -1; multiplies every comparison of its family.
extern int8_t AccessSortDirection;
extern int8_t ActionSortDirection;

void SetSortRecordList(const std::vector<VaultAccessRecord>* records);
void SetSortRecordList(const std::vector<SessionActionRecord>* actions);

// The form a list control's sort takes: the two rows' data (record indices)
// and unused sort data; negative when row 1 goes first.
using RecordCompare = int (*)(intptr_t row1, intptr_t row2, intptr_t unused);

// Access records. By time: newest first for direction 1. The others compare
// their key ascending for direction 1; equal keys then go by time. Equal
// times go by record index (server order for direction 1), so that the order
// is always defined and a second click reverses it exactly. Rows outside the
// list, or no list, compare 0.
int CompareAccessByTime(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareAccessByPrivilege(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareAccessByTokenName(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareAccessByVaultName(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareAccessByTokenId(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareAccessByAddress(intptr_t row1, intptr_t row2, intptr_t unused);

// Session actions. A "To" line (code 8) compares as the move or copy line
// before it and always follows that line. By time: oldest first for
// direction 1, equal times in log order; the others by their text as shown,
// equal texts by time.
int CompareActionByTime(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareActionByText(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareActionByFileName(intptr_t row1, intptr_t row2, intptr_t unused);
int CompareActionByFolder(intptr_t row1, intptr_t row2, intptr_t unused);

}  // namespace Varnock
