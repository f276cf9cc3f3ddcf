// The remote management history of the connected Master: one row for each
// operation it or one of its duplicates performed, in the server's order.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dialogs/layouts/manage_logs.h"
#include "vault/items/history_records.h"

namespace Varnock {

// The five column texts of one entry: policy ID (or "MANAGEMENT CHANGE" when
// the entry is not a policy's), name, token ID, local access time, address.
std::array<std::wstring, 5> ManagementLogRow(const ManagementLogEntry& entry);

class wxViewManageLogs : public ManageLogs {
public:
    wxViewManageLogs(wxWindow* parent, const std::vector<ManagementLogEntry>& entries);

    // The rows keep the server's order: a heading click does nothing.
    void OnColumnClick(wxListEvent& event) override;
};

}  // namespace Varnock
