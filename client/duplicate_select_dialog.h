// The choice of the duplicates that receive queued management changes: one
// checked row per member of the duplicate set, in the set's order. Ends with
// 5100 (OK) or 5101 (Cancel); the caller then reads the check marks.
#pragma once

#include <vector>

#include "dialogs/layouts/duplicate_selector.h"
#include "vault/item_ids.h"

namespace Varnock {

class wxDuplicateSelect : public DuplicateSelector {
public:
    // Members as a vault item lists them: an identifier and a blocked byte.
    wxDuplicateSelect(wxWindow* parent, const std::vector<ItemId>& members);

    void OnListClick(wxMouseEvent& event) override;
};

}  // namespace Varnock
