// The choice of the duplicates that receive queued management changes: one
// checked row per member of the duplicate set, in the set's order. Ends with
// 5100 (OK) or 5101 (Cancel); the caller then reads the check marks.
#pragma once

#include <vector>

#include "dialogs/layouts/duplicate_selector.h"
#include "vault/items/vault_item.h"

namespace Varnock {

class wxDuplicateSelect : public DuplicateSelector {
public:
    wxDuplicateSelect(wxWindow* parent, const std::vector<DuplicateMember>& members);

    void OnListClick(wxMouseEvent& event) override;
};

}  // namespace Varnock
