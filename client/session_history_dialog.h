// The details of one vault access session and the file actions the server
// logged for it. Ends with 5101 (Close or the close box).
#pragma once

#include <vector>

#include "account/token_client.h"
#include "client/record_sort.h"
#include "dialogs/layouts/session_history.h"
#include "vault/history_records.h"

namespace Varnock {

class wxZrSessHistory : public SessionHistory {
public:
    // The record is read only here; the token client serves one request
    // and the error report.
    wxZrSessHistory(wxWindow* parent, TokenClient& tokenClient, const VaultAccessRecord& record);

    void OnColumnClick(wxListEvent& event) override;

    std::vector<SessionActionRecord> actions;
    RecordCompare actionSort = CompareActionByTime;

private:
    void FillActions();
    void SortActions();
};

// The columns of an action row as shown: action, file name, date and time, folder.
struct ActionRowTexts {
    std::wstring action, fileName, time, folder;
};
ActionRowTexts ActionRow(const SessionActionRecord& action);

// Record times as the histories show them (local time).
std::wstring RecordTimeText(uint64_t secondsSince1970);

}  // namespace Varnock
