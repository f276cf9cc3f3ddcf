/*
 * Shows the management history as a list of five text columns. All entries are turned into row
 * texts first, those texts decide the column widths, and only then are the columns and rows
 * inserted. The dialog is sized last, from the width the columns came to.
 */
#include "client/policy/manage_logs_dialog.h"

#include <algorithm>

#include "platform/time_format.h"
#include "token/text.h"
#include "token/token_id.h"
#include "vault/items/item_ids.h"

namespace Varnock {
namespace {

constexpr uint8_t kPolicyEntryKind = 3;

struct Column {
    const wchar_t* heading;
    int width;
};
constexpr Column kColumns[] = {
    {L"Policy ID", 125}, {L"Name", 120}, {L"USB token ID", 96}, {L"Access time", 124}, {L"Connecting IP", 96},
};

constexpr int kCellPadding = 16;
constexpr int kScrollBarRoom = 20;

}  // namespace

std::array<std::wstring, 5> ManagementLogRow(const ManagementLogEntry& entry) {
    std::wstring id = L"MANAGEMENT CHANGE";
    // The first byte of the identifier tells the kind of entry; only a policy's is formatted, and
    // the rest keep the fixed text.
    if (entry.policy_id[0] == kPolicyEntryKind) id = Utf8ToWide(FormatPolicyId(entry.policy_id));
    return {id, Utf8ToWide(entry.name), Utf8ToWide(FormatTokenId(entry.token)),
            Utf8ToWide(Platform::FormatRecordTime(static_cast<int64_t>(entry.time))),
            Utf8ToWide(entry.address)};
}

wxViewManageLogs::wxViewManageLogs(wxWindow* parent, const std::vector<ManagementLogEntry>& entries)
    : ManageLogs(parent, "Remote Management History") {
    // A column is at least as wide as its heading and its texts need in
    // GTK's font, which is wider than the one the widths were chosen for.
    std::array<int, std::size(kColumns)> widths{};
    auto widen = [&](size_t column, const wxString& text) {
        // Widths only grow: in a column of 96, a text 70 wide needs 86 and changes nothing, while
        // one 100 wide raises it to 116.
        widths[column] = std::max(widths[column], logList->GetTextExtent(text).x + kCellPadding);
    };
    for (size_t c = 0; c < std::size(kColumns); ++c) {
        widths[c] = kColumns[c].width;
        widen(c, ApplyTokenTermsW(kColumns[c].heading));
    }
    // The texts are kept so that they can be measured before the columns exist and inserted
    // afterwards without being formatted twice.
    std::vector<std::array<std::wstring, 5>> rows;
    for (const ManagementLogEntry& entry : entries) {
        rows.push_back(ManagementLogRow(entry));
        for (size_t c = 0; c < rows.back().size(); ++c) widen(c, rows.back()[c]);
    }
    int total = 0;
    for (size_t c = 0; c < std::size(kColumns); ++c) {
        logList->InsertColumn(static_cast<long>(c), ApplyTokenTermsW(kColumns[c].heading), wxLIST_FORMAT_LEFT,
                              widths[c]);
        total += widths[c];
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // InsertItem fills the first column and returns the row's index, so the loop starts at 1.
        const long at = logList->InsertItem(static_cast<long>(i), rows[i][0]);
        for (size_t c = 1; c < rows[i].size(); ++c) logList->SetItem(at, static_cast<int>(c), rows[i][c]);
        logList->SetItemData(at, static_cast<long>(i));
    }
    // The room added keeps a vertical scroll bar from covering the last column. This must precede
    // Fit, which sizes the dialog from it.
    logList->SetMinSize(
        wxSize(std::max(logList->GetMinSize().x, total + kScrollBarRoom), logList->GetMinSize().y));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxViewManageLogs::OnColumnClick(wxListEvent&) {}

}  // namespace Varnock
