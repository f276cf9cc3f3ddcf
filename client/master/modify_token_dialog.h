// The Master operation that changes a token: its personalization, security
// level with the offline limits, group memberships, and unlocking its flash
// for writing. A token registered to this Master can have all of it; one
// that is not can only get more groups, after its own PIN and answer. Ends
// with 5101 (Close), 5008 (Different Operation) or 5007 (the Master was
// pulled out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/master/master_dialog.h"
#include "dialogs/layouts/modify_token.h"
#include "token/token_id.h"
#include "token/token_info.h"

namespace Varnock {

class wxModifyToken : public ModifyToken, public MasterDlg {
public:
    wxModifyToken(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnPersonalizationOption(wxCommandEvent& event) override;
    void OnSecurityLevel(wxCommandEvent& event) override;
    void OnGroupToggled(wxCommandEvent& event) override;
    void OnGroupListClick(wxMouseEvent& event) override;
    void OnSelectAll(wxCommandEvent& event) override;
    void OnReset(wxCommandEvent& event) override;
    void OnDifferentOperation(wxCommandEvent& event) override;
    void OnUnlockFlash(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

    // For tests: the groups the list shows, in its order.
    const std::vector<TokenGroup>& ShownGroups() const { return shownGroups; }
    bool RegisteredToMaster() const { return registeredToMaster; }

private:
    void RefreshTarget();
    void FillGroupList(const std::vector<TokenGroup>& groups);
    // The refusal of unchecking `item`, if any; the item is checked again.
    void CheckToggle(int item);
    void Apply();
    void UnlockFlash();

    bool registeredToMaster = false;
    std::string registrationText;
    TokenInfo targetInfo;
    std::vector<TokenGroup> shownGroups;
    std::vector<TokenGroup> masterGroups;
    std::vector<bool> originalMembership;
    std::wstring targetTerm;
    wxString targetPlain_;
    wxString statusPlain_;
};

}  // namespace Varnock
