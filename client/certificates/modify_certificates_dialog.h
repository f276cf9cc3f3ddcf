// The Master operation on a token's built-in smart card: lists the
// certificates in its PIV slots, shows one, removes one with its key pair,
// imports a key pair and certificate from a PKCS#12 file into an empty slot,
// and opens the PIV card-management settings. Removing and importing need
// the Master the token is registered to. Ends with 5101 (Close), 5008
// (Different Operation) or 5007 (the Master was pulled out).
#pragma once

#include <string>

#include "client/master/master_dialog.h"
#include "dialogs/layouts/modify_certificates.h"
#include "token/token_info.h"

namespace Varnock {

class wxModifyCertificates : public ModifyCertificates, public MasterDlg {
public:
    wxModifyCertificates(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnView(wxCommandEvent& event) override;
    void OnRemove(wxCommandEvent& event) override;
    void OnBrowse(wxCommandEvent& event) override;
    void OnImport(wxCommandEvent& event) override;
    void OnPivSettings(wxCommandEvent& event) override;
    void OnDifferentOperation(wxCommandEvent& event) override;

private:
    void RefreshTarget();
    void FillSlotLists();
    void Remove();
    void Import();
    // Reads the chosen file into `operation`; false when it could not (the
    // reason was shown).
    bool ImportFromFields(PivSlotOperation& operation, bool rsa1024Only);
    // The slot (0 to 23) of the list's selected item; -1 for none.
    static int SelectedSlot(const wxControlWithItems* list);
    // Before a slot is written: the target still connected and registered
    // to this Master, and the CHUID question answered. `verb` is "remove" or
    // "import", `gerund` "Removing" or "Importing".
    bool ConfirmSlotWrite(const std::wstring& verb, const std::wstring& gerund);
    // Has the Master apply the request to the target, then reads the target
    // again; false (the failure shown) when it failed.
    bool WriteSlot(TokenOperationRequest& request, const std::wstring& caption, const std::wstring& failure);
    bool Ask(const std::wstring& caption, const std::wstring& text);
    void Tell(const std::wstring& caption, const std::wstring& text, long icon);

    bool registeredToMaster = false;
    std::string registrationText;
    TokenInfo targetInfo;
    int refreshSuppressed = 0;
    std::wstring targetTerm;
    int preferredSlot = -1;
};

}  // namespace Varnock
