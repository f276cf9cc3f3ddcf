// The details of one vault access session and the file actions the server
// logged for it. Ends with 5101 (Close or the close box).
#pragma once

#include <vector>

#include "account/token_client.h"
#include "client/properties/record_sort.h"
#include "dialogs/layouts/session_history.h"
#include "vault/items/history_records.h"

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

}  // namespace Varnock
