// The soft-token user chooser: picks the soft token (the user) of this
// computer that the secure sign-in uses, among those stored for the current
// one's server, and adds, deletes or re-PINs soft tokens on the way. Ends
// with 1 (chosen; a null identifier when none is left) or 2 (cancelled).
#pragma once

#include <vector>

#include "dialogs/dlgkit/dialog.h"
#include "platform/secure_memory.h"
#include "vault/soft_token/soft_token_store.h"

namespace Varnock {
class VaultClient;
}

class CChooseSoftTokenDlg : public Dlgkit::Dialog {
public:
    CChooseSoftTokenDlg(Varnock::VaultClient& vault, const Varnock::SoftTokenListEntry& current);

    // After the run: the chosen soft token, and the PIN of one just added
    // ("add"), with which the sign-in goes on at once.
    const Varnock::SoftTokenListEntry& Current() const { return current_; }
    const Platform::SecureString& NewPin() const { return new_pin_; }

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnLinkClick(const Dlgkit::LinkEvent& link) override;

private:
    void FillTokenList();
    void TakeSelection();
    bool IsVaultServer(const Varnock::SoftTokenListEntry& entry) const;
    void AddUser();
    void DeleteUser();

    Varnock::VaultClient& vault_;
    Varnock::SoftTokenListEntry current_;
    Platform::SecureString new_pin_;
    std::vector<Varnock::SoftTokenListEntry> list_;
};
