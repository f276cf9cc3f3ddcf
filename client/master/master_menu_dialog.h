// The menu of the Master operations. Ends with 5100 and the chosen operation
// in chosenOperation (0 register, 1 duplicate, 2 modify, 3 clear, 4 groups,
// 5 smart cards), or 5101 (Close, the close box) with -1 there.
#pragma once

#include <cstdint>

#include "dialogs/layouts/master_menu.h"

namespace Varnock {

class wxMasterMenu : public MasterMenu {
public:
    explicit wxMasterMenu(wxWindow* parent);

    void OnRegister(wxCommandEvent&) override { Choose(0); }
    void OnDuplicate(wxCommandEvent&) override { Choose(1); }
    void OnModify(wxCommandEvent&) override { Choose(2); }
    void OnClear(wxCommandEvent&) override { Choose(3); }
    void OnCreateGroups(wxCommandEvent&) override { Choose(4); }
    void OnManageSmartCards(wxCommandEvent&) override { Choose(5); }

    int32_t chosenOperation = -1;

private:
    void Choose(int32_t operation);
};

}  // namespace Varnock
