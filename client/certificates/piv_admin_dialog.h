// The PIV card-management settings of a token registered to the connected
// Master: the card-management key (the default, a custom one, or PIV
// provisioning disabled) and the PIN unblock key (or none). Nothing can be
// read back from the token, so the dialog starts from fixed choices; Apply
// writes them and leaves it open. Ends with 5101.
#pragma once

#include "client/master/master_dialog.h"
#include "dialogs/layouts/piv_admin.h"
#include "token/token_id.h"

namespace Varnock {

class wxPivAdmin : public PivAdmin, public MasterDlg {
public:
    // `target`: the token the caller shows, used when it may take the
    // settings; otherwise (or when null) the first token that may.
    wxPivAdmin(wxWindow* parent, Token& master, const TokenId& target = TokenId{});

    void OnManagementKeyOption(wxCommandEvent& event) override;
    void OnUnblockKeyOption(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

private:
    void Apply();
    // 0 when a target is selected in targetClient.
    int SelectTarget();

    TokenId shownTarget_;
};

}  // namespace Varnock
