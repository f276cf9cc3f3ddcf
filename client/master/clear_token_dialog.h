// The Master operation that erases tokens for their next user: a GrandMaster
// clears Master tokens, a Master ordinary tokens, one after another while the
// dialog stays open. Ends with 5101 (Close), 5008 (Different Operation) or
// 5007 (the Master was pulled out).
#pragma once

#include "client/master/master_dialog.h"
#include "dialogs/layouts/clear_token.h"

namespace Varnock {

class wxClearToken : public ClearToken, public MasterDlg {
public:
    wxClearToken(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnDifferentOperation(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

private:
    void RefreshTarget();
    void Apply();
};

}  // namespace Varnock
