#include "client/properties/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "client/properties/action_path.h"

namespace Varnock {
namespace {

constexpr uint64_t kFar = uint64_t{1} << 32;  // low 32 bits of kFar + n are n

VaultAccessRecord Access(uint64_t time, char privilege, const char* tokenName, const char* vault,
                         const char* tokenId, const char* address) {
    VaultAccessRecord record;
    record.connection_time = time;
    record.privilege = static_cast<uint8_t>(privilege);
    record.token_name = tokenName;
    record.vault_name = vault;
    record.token = ParseTokenId(tokenId);
    record.client_address = address;
    return record;
}

SessionActionRecord Action(uint64_t time, int32_t code, const char* text, const char* path) {
    return SessionActionRecord{path, time, code, text};
}

// The rows in the order a sort with `compare` leaves them. Rows start
// shuffled, so an order that only survives because the rows already stood so
// is not taken for a sorted one.
std::vector<int> SortedRows(size_t count, RecordCompare compare) {
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    std::reverse(rows.begin(), rows.end());
    std::rotate(rows.begin(), rows.begin() + static_cast<long>(count / 2), rows.end());
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return compare(a, b, 0) < 0; });
    return rows;
}

class RecordSortTest : public ::testing::Test {
protected:
    void TearDown() override {
        AccessSortDirection = 1;
        ActionSortDirection = 1;
        SetSortRecordList(static_cast<const std::vector<VaultAccessRecord>*>(nullptr));
    }
};

TEST_F(RecordSortTest, AccessHistoryOrdersByEachColumnBothWays) {
    // Rows 2 and 4 tie on every key but the vault name; 2, 3 and 4 share a
    // time; row 5 is more than 2^32 seconds after the others; names and
    // vaults hold UTF-8 above ASCII and prefixes; row 3's identifier has a
    // kind byte above 0x7F.
    const std::vector<VaultAccessRecord> records = {
        Access(100, '2', "Ann", "Beta", "05-00-00-00-02", "10.0.0.2"),
        Access(300, '0', "Ben", "Alpha", "05-00-00-00-01", "10.0.0.10"),
        Access(200, '2', "Ann", "Alpha", "05-00-00-00-02", "10.0.0.2"),
        Access(200, '1', "Anna", "alpha", "80-00-00-00-00", "9.1.1.1"),
        Access(200, '2', "Ann", "Beta", "05-00-00-00-02", "10.0.0.2"),
        Access(kFar + 50, '3', "\xC3\x89mile", "Beta", "05-00-00-00-01", "10.0.0.2"),
    };
    struct Case {
        const char* what;
        RecordCompare compare;
        std::vector<int> ascending;  // for direction 1
    } cases[] = {
        {"time, newest first", CompareAccessByTime, {5, 1, 2, 3, 4, 0}},
        {"privilege", CompareAccessByPrivilege, {1, 3, 2, 4, 0, 5}},
        {"token name", CompareAccessByTokenName, {2, 4, 0, 3, 1, 5}},
        {"vault name", CompareAccessByVaultName, {1, 2, 5, 4, 0, 3}},
        {"token identifier", CompareAccessByTokenId, {5, 1, 2, 4, 0, 3}},
        {"address", CompareAccessByAddress, {1, 5, 2, 4, 0, 3}},
    };
    SetSortRecordList(&records);
    for (const Case& c : cases) {
        AccessSortDirection = 1;
        EXPECT_EQ(SortedRows(records.size(), c.compare), c.ascending) << c.what;
        // The whole order reverses, equal keys included.
        AccessSortDirection = -1;
        std::vector<int> reversed(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(SortedRows(records.size(), c.compare), reversed) << c.what;
    }
}

TEST_F(RecordSortTest, ActionLogKeepsToLineAfterItsMoveBothWays) {
    // Row 2 is the "To" line of the move in row 1; row 3 shares their time;
    // row 4 is more than 2^32 seconds later; "/" sorts before "\".
    const std::vector<SessionActionRecord> actions = {
        Action(10, kActionCreated, "Created", "\\Docs\\b.txt"),
        Action(20, kActionMoved, "Moved", "\\Docs\\a.txt"),
        Action(20, kActionTo, "To", "\\Archive\\z.txt"),
        Action(20, kActionDownloaded, "Downloaded", "\\Docs\\a.txt"),
        Action(kFar + 5, kActionRemoved, "Removed", "/Old/y.txt"),
    };
    struct Case {
        const char* what;
        RecordCompare compare;
        std::vector<int> up, down;  // directions 1 and -1
    } cases[] = {
        {"time", CompareActionByTime, {0, 1, 2, 3, 4}, {4, 3, 1, 2, 0}},
        {"action", CompareActionByText, {0, 3, 1, 2, 4}, {4, 1, 2, 3, 0}},
        {"file name", CompareActionByFileName, {1, 2, 3, 0, 4}, {4, 0, 3, 1, 2}},
        {"folder", CompareActionByFolder, {4, 0, 1, 2, 3}, {3, 1, 2, 0, 4}},
    };
    SetSortRecordList(&actions);
    for (const Case& c : cases) {
        ActionSortDirection = 1;
        EXPECT_EQ(SortedRows(actions.size(), c.compare), c.up) << c.what;
        ActionSortDirection = -1;
        EXPECT_EQ(SortedRows(actions.size(), c.compare), c.down) << c.what;
    }
}

TEST_F(RecordSortTest, RowsOutsideTheListAndAFirstToLine) {
    const std::vector<VaultAccessRecord> records = {Access(1, '1', "A", "V", "05-00-00-00-01", "x"),
                                                    Access(2, '2', "B", "V", "05-00-00-00-02", "y")};
    const std::vector<SessionActionRecord> actions = {Action(9, kActionTo, "To", "\\b"),
                                                      Action(3, kActionCreated, "Created", "\\a")};
    // No list set: every comparison is 0.
    EXPECT_EQ(CompareAccessByTime(0, 1, 0), 0);
    SetSortRecordList(&records);
    for (intptr_t bad : {intptr_t{-1}, intptr_t{2}}) {
        EXPECT_EQ(CompareAccessByPrivilege(bad, 0, 0), 0) << bad;
        EXPECT_EQ(CompareAccessByPrivilege(0, bad, 0), 0) << bad;
    }
    // The access list set, the action functions see no list.
    EXPECT_EQ(CompareActionByTime(0, 1, 0), 0);
    EXPECT_LT(CompareAccessByPrivilege(0, 1, 0), 0);

    // A "To" line with no line before it compares as itself (time 9 after 3).
    SetSortRecordList(&actions);
    EXPECT_GT(CompareActionByTime(0, 1, 0), 0);
    EXPECT_EQ(CompareAccessByTime(0, 1, 0), 0);
}

TEST(ActionPath, SplitsOnBothSeparatorsKeepingTheVolume) {
    struct Case {
        const wchar_t* path;
        const wchar_t* fileName;
        const wchar_t* folder;
    } cases[] = {
        {L"\\Reports\\2026\\plan.final.txt", L"plan.final.txt", L"\\Reports\\2026"},
        {L"/Reports/2026/plan.txt", L"plan.txt", L"/Reports/2026"},
        {L"\\Reports/2026\\plan.txt", L"plan.txt", L"\\Reports/2026"},
        {L"C:\\Users\\ann\\a.doc", L"a.doc", L"C:\\Users\\ann"},
        {L"C:\\a.doc", L"a.doc", L"C:\\"},
        {L"C:a.doc", L"a.doc", L"C:"},
        {L"\\a.doc", L"a.doc", L"\\"},
        {L"a.doc", L"a.doc", L""},
        {L"", L"", L""},
        {L"\\Reports\\2026\\", L"", L"\\Reports\\2026"},
        {L"\\Reports\\\\a.doc", L"a.doc", L"\\Reports"},
        {L"\\\\server\\share\\Docs\\a.doc", L"a.doc", L"\\\\server\\share\\Docs"},
        {L"\\\\server\\share\\a.doc", L"a.doc", L"\\\\server\\share"},
        {L"...\\Docs\\a.doc", L"a.doc", L"...\\Docs"},
        {L"\\Fotos\\\u00E9t\u00E9.jpg", L"\u00E9t\u00E9.jpg", L"\\Fotos"},
    };
    for (const Case& c : cases) {
        const ActionPathParts parts = SplitActionPath(c.path);
        EXPECT_EQ(parts.fileName, c.fileName) << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
    }
}

}  // namespace
}  // namespace Varnock
