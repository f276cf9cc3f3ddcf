// The Master operation that registers tokens: a GrandMaster registers Master
// tokens, a Master ordinary tokens, one after another while the dialog stays
// open. Ends with 5101 (Close), 5008 (Different Operation), or when the
// Master is pulled out 5100 after a registration and 5007 before one.
#pragma once

#include <cstdint>
#include <vector>

#include "client/master/master_dialog.h"
#include "dialogs/layouts/register_token.h"
#include "token/token_id.h"

namespace Varnock {

class wxRegisterToken : public RegisterToken, public MasterDlg {
public:
    wxRegisterToken(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnPersonalizationOption(wxCommandEvent& event) override;
    void OnSecurityLevel(wxCommandEvent& event) override;
    void OnGroupListClick(wxMouseEvent& event) override;
    void OnSelectAll(wxCommandEvent& event) override;
    void OnReset(wxCommandEvent& event) override;
    void OnDifferentOperation(wxCommandEvent& event) override;
    void OnMassStorage(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

    // For tests.
    const std::vector<TokenGroup>& MasterGroups() const { return masterGroups; }
    bool RegisteredAny() const { return registeredAny; }

    int32_t startupDiskOption = 0;
    int32_t encryptedDiskOption = 0;
    int32_t allocationPercent = 0;

private:
    void RefreshTarget(bool afterRegistration);
    // The Master's groups but Everyone (token reads only), and the list of them.
    void ReadGroupList();
    void ShowGroupList();
    void Apply();

    std::vector<TokenGroup> masterGroups;
    bool registeredAny = false;
    wxString targetPlain_;
    wxString statusPlain_;
};

}  // namespace Varnock
