/*
 * Compares two list rows by looking up their records in the list that `SortRecordList` points to.
 * Every public comparator hands its two rows and a key function to AccessByKey or ActionByKey,
 * which check the rows, apply the family's direction and break ties by time and then by index. A
 * comparator for one kind of record finds no list while the other kind is set and returns 0, so
 * the matching SetSortRecordList call has to come before the sort.
 */
#include "client/properties/record_sort.h"

#include <algorithm>
#include <string_view>

#include "client/properties/action_path.h"
#include "token/text.h"

namespace Varnock {

SortRecordListRef SortRecordList;
int8_t AccessSortDirection = 1;
int8_t ActionSortDirection = 1;

void SetSortRecordList(const std::vector<VaultAccessRecord>* records) {
    SortRecordList = SortRecordListRef{records, nullptr};
}

void SetSortRecordList(const std::vector<SessionActionRecord>* actions) {
    SortRecordList = SortRecordListRef{nullptr, actions};
}

namespace {

// -1, 0 or 1. Keys are compared, never subtracted: times far apart would
// overflow a difference.
template <typename T>
int Order(const T& a, const T& b) {
    // Needs only operator<, so it serves numbers, strings and byte arrays alike.
    return a < b ? -1 : b < a ? 1 : 0;
}

// UTF-8 byte by byte, as unsigned bytes; a prefix goes first.
int CompareBytes(std::string_view a, std::string_view b) {
    // Plain char may be signed, in which case the byte 0xC3 would be negative and sort before
    // every ASCII letter.
    const auto less = [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return -1;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return 1;
    return 0;
}

template <typename Record>
bool InList(const std::vector<Record>* list, intptr_t row) {
    return list != nullptr && row >= 0 && static_cast<size_t>(row) < list->size();
}

// ---- access records

using AccessKey = int (*)(const VaultAccessRecord&, const VaultAccessRecord&);

int AccessTime(const VaultAccessRecord& a, const VaultAccessRecord& b) {
    return Order(b.connection_time, a.connection_time);  // newest first
}

// A null key means a sort by time alone. Each step runs only if the one before gave 0, and each is
// multiplied by the direction, so reversing the direction reverses ties too. For times 100 and 200
// in direction 1, AccessTime gives 1 and the record with 200 goes first.
int AccessByKey(intptr_t row1, intptr_t row2, AccessKey key) {
    const auto* records = SortRecordList.accessRecords;
    if (!InList(records, row1) || !InList(records, row2)) return 0;
    const VaultAccessRecord& a = (*records)[static_cast<size_t>(row1)];
    const VaultAccessRecord& b = (*records)[static_cast<size_t>(row2)];
    int result = key != nullptr ? key(a, b) * AccessSortDirection : 0;
    if (result == 0) result = AccessTime(a, b) * AccessSortDirection;
    if (result == 0) result = Order(row1, row2) * AccessSortDirection;
    return result;
}

// ---- session actions

// The row a line compares as: a "To" line as the move or copy before it.
size_t ActionRow(const std::vector<SessionActionRecord>& actions, size_t row) {
    // A "To" line at index 0 has no line before it and stands for itself.
    return actions[row].action_code == kActionTo && row > 0 ? row - 1 : row;
}

std::wstring FileNameOf(const SessionActionRecord& action) {
    return SplitActionPath(Utf8ToWide(action.path)).fileName;
}

std::wstring FolderOf(const SessionActionRecord& action) {
    return SplitActionPath(Utf8ToWide(action.path)).folder;
}

using ActionKey = int (*)(const SessionActionRecord&, const SessionActionRecord&);

// Keys, times and indices are taken from the rows that ActionRow gives, so a pair moves through
// the list as one. For a move at 4 and its "To" line at 5 both become 4, the first three steps
// give 0, and the original rows decide. That last step leaves out the direction, which would
// otherwise put the "To" line first in a descending sort.
int ActionByKey(intptr_t row1, intptr_t row2, ActionKey key) {
    const auto* actions = SortRecordList.actions;
    if (!InList(actions, row1) || !InList(actions, row2)) return 0;
    const size_t original1 = static_cast<size_t>(row1), original2 = static_cast<size_t>(row2);
    const size_t at1 = ActionRow(*actions, original1), at2 = ActionRow(*actions, original2);
    const SessionActionRecord& a = (*actions)[at1];
    const SessionActionRecord& b = (*actions)[at2];
    int result = key != nullptr ? key(a, b) * ActionSortDirection : 0;
    if (result == 0) result = Order(a.time, b.time) * ActionSortDirection;  // oldest first
    if (result == 0) result = Order(at1, at2) * ActionSortDirection;
    // A move and its "To" line: the "To" line after it in either direction.
    if (result == 0) result = Order(original1, original2);
    return result;
}

}  // namespace

int CompareAccessByTime(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, nullptr);
}

int CompareAccessByPrivilege(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, [](const VaultAccessRecord& a, const VaultAccessRecord& b) {
        return Order(a.privilege, b.privilege);
    });
}

int CompareAccessByTokenName(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, [](const VaultAccessRecord& a, const VaultAccessRecord& b) {
        return CompareBytes(a.token_name, b.token_name);
    });
}

int CompareAccessByVaultName(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, [](const VaultAccessRecord& a, const VaultAccessRecord& b) {
        return CompareBytes(a.vault_name, b.vault_name);
    });
}

int CompareAccessByTokenId(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, [](const VaultAccessRecord& a, const VaultAccessRecord& b) {
        // Compares the identifiers byte by byte from the first, not the token names shown in the
        // column.
        return Order(a.token.bytes, b.token.bytes);
    });
}

int CompareAccessByAddress(intptr_t row1, intptr_t row2, intptr_t) {
    return AccessByKey(row1, row2, [](const VaultAccessRecord& a, const VaultAccessRecord& b) {
        return CompareBytes(a.client_address, b.client_address);
    });
}

int CompareActionByTime(intptr_t row1, intptr_t row2, intptr_t) {
    return ActionByKey(row1, row2, nullptr);
}

int CompareActionByText(intptr_t row1, intptr_t row2, intptr_t) {
    return ActionByKey(row1, row2, [](const SessionActionRecord& a, const SessionActionRecord& b) {
        // Wide strings compare by character code, not by language rules, so "Z" goes before "a".
        return Order(Utf8ToWide(a.action_text), Utf8ToWide(b.action_text));
    });
}

int CompareActionByFileName(intptr_t row1, intptr_t row2, intptr_t) {
    return ActionByKey(row1, row2, [](const SessionActionRecord& a, const SessionActionRecord& b) {
        // Both paths are converted and split anew for each comparison.
        return Order(FileNameOf(a), FileNameOf(b));
    });
}

int CompareActionByFolder(intptr_t row1, intptr_t row2, intptr_t) {
    return ActionByKey(row1, row2, [](const SessionActionRecord& a, const SessionActionRecord& b) {
        return Order(FolderOf(a), FolderOf(b));
    });
}

}  // namespace Varnock
