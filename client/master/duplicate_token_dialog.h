// The Master operation that copies a registered token (the source) onto a
// blank one (the target): its duplication data, identity and groups, with a
// security level and, when asked, a locked personalization of its own. A
// GrandMaster duplicates Master tokens, a Master ordinary ones; the dialog
// stays open for the next copy. Ends with 5101 (Close), 5008 (Different
// Operation) or 5007 (the Master was pulled out).
#pragma once

#include <vector>

#include "client/master/master_dialog.h"
#include "dialogs/layouts/duplicate_token.h"
#include "token/token_id.h"
#include "token/token_info.h"

namespace Varnock {

class wxDuplicateToken : public DuplicateToken, public MasterDlg {
public:
    wxDuplicateToken(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnSourceSelected(wxCommandEvent& event) override;
    void OnTargetSelected(wxCommandEvent& event) override;
    void OnPersonalizationOption(wxCommandEvent& event) override;
    void OnSecurityLevel(wxCommandEvent& event) override;
    void OnDifferentOperation(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

private:
    // Rebuilds both lists from the tokens plugged in.
    void RefreshTarget();
    void UpdateSelection(const wxString& text, bool isSource);
    void Apply();

    TokenId sourceId;
    TokenId targetId;
    std::vector<TokenInfo> tokenRecords;  // the listed tokens, in list order
};

}  // namespace Varnock
