// The layout of a token's built-in flash disk, chosen before it is
// registered: the kind of startup disk, whether the encrypted disk is
// writable, and how the space is shared, with the sizes shown live. Ends with
// 5100 (OK, or the Master pulled out: the register dialog keeps the values
// shown) or 5101.
#pragma once

#include "client/master/master_dialog.h"
#include "dialogs/layouts/custom_mass_storage.h"
#include "token/token_info.h"

class wxChoice;

namespace Varnock {

class wxCustomMassStorage : public CustomMassStorage, public MasterDlg {
public:
    wxCustomMassStorage(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnDiskChoice(wxCommandEvent& event) override;
    void OnAllocationScroll(wxScrollEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

    // The target's record (flash size and layout), for tests.
    const TokenInfo& TargetInfo() const { return targetInfo; }

private:
    void RefreshTarget();
    void UpdateSizes();

    TokenInfo targetInfo;
};

// Replaces an item's text, keeping the selection; nothing happens when the
// text is already that.
void SetChoiceItemText(wxChoice* choice, unsigned index, const wxString& text);

}  // namespace Varnock
