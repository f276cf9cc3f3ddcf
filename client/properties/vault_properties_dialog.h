// The properties of the vault the session has open: name, description and
// storage figures, which of the connected token's groups may open it with
// which access level, its owner, and the sessions in which it was opened.
// Ends with 5100 after OK saved changes, 5101 otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "account/token_client.h"
#include "client/properties/record_sort.h"
#include "dialogs/layouts/vault_properties.h"
#include "token/token_id.h"
#include "vault/items/history_records.h"

namespace Varnock {

class wxZrProperties : public VaultProperties {
public:
    // Reads everything it shows and selects page `page` (0 General, 1 Group
    // Sharing, 2 Access History; another index leaves the first). The caller
    // reports a non-zero loadStatus and then does not show the dialog.
    wxZrProperties(wxWindow* parent, TokenClient& tokenClient, int page);

    void OnTextChanged(wxCommandEvent& event) override;
    void OnGroupActivated(wxListEvent& event) override;
    void OnTakeOwnership(wxCommandEvent& event) override;
    void OnHistoryColumnClick(wxListEvent& event) override;
    void OnHistoryActivated(wxListEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;

    // 0, or the code that stopped the save (the dialog stays open).
    int ApplyChanges();

    TokenClient* tokenClient;
    int loadStatus = 0;
    bool nameChanged = false;
    bool accessChanged = false;
    bool canManage = false;
    bool modified = false;
    bool isOwner = false;
    // The holders were read: only then can the group access be saved, since
    // an empty list would take every group's access away.
    bool holdersRead = false;
    RecordCompare historySort = CompareAccessByTime;
    std::string loadedName;
    std::vector<TokenGroup> tokenGroups;
    std::vector<uint8_t> groupLevels;
    std::vector<VaultAccessRecord> accessRecords;

private:
    void LoadGeneral();
    void LoadGroupSharing();
    void LoadAccessHistory();
    void MarkChanged(bool& flag);
    // Asks before the rows of holders unknown to the token are dropped; false
    // (nothing changed) unless the answer is Yes.
    bool DropUnknownHolders();
    bool HasUnknownHolders() const;
    int ApplyName();
    int ApplyAccess();
};

// Vault texts and rules of the properties dialog.
// The 64-bit identifier as "%X%08X" of its two halves.
std::wstring VaultIdentifierText(uint64_t id);
// Whether a vault name holds one of \ / : * ? " < > |.
bool HasForbiddenVaultNameCharacter(const std::wstring& name);
// The next access level of the cycle 0, 1, 2, 3 (above 2: back to 0).
uint8_t NextAccessLevel(uint8_t level);

}  // namespace Varnock
