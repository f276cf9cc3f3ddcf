// The description and PIN with which a Master operation personalizes a token
// and locks that personalization, kept in a management policy's request. Ends
// with 5100 once OK's checks passed and the policy holds them; 5101 (Cancel
// or the close box) leaves the policy as it was.
#pragma once

#include "dialogs/layouts/lock_personalize.h"
#include "vault/management/management_policy.h"

namespace Varnock {

class wxLockPersonalize : public LockPersonalize {
public:
    // Not owned; written only by a successful OK.
    wxLockPersonalize(wxWindow* parent, ManagementPolicy* policy);

    void OnOK(wxCommandEvent& event) override;

private:
    ManagementPolicy* lockTarget;
};

}  // namespace Varnock
