// The properties of a token, software group or token group on the management
// server: description, contact data and blocking, the blocked state of each
// duplicate, the access history, and for a managed token the changes queued
// for its next remote management session (a new personalization and group
// membership). Ends with 5100 after OK saved everything, 5101 otherwise.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "account/token_client.h"
#include "client/properties/record_sort.h"
#include "dialogs/layouts/item_properties.h"
#include "token/token_id.h"
#include "vault/items/history_records.h"
#include "vault/management/management_policy.h"
#include "vault/items/vault_item.h"

namespace Varnock {

class wxItProperties : public ItemProperties {
public:
    // `page` is selected before pages are removed (0 General, 1 Management,
    // 2 Duplicates, 3 Access History). `listedItems` are what the server
    // lists for the item's identifier (not owned; must outlive the dialog);
    // `manageable` is the listing's flag for the item.
    wxItProperties(wxWindow* parent, const VaultItem& item, TokenClient& tokenClient, int page,
                   const std::vector<VaultItem>* listedItems, bool manageable);
    ~wxItProperties() override;

    void OnFieldChanged(wxCommandEvent& event) override;
    void OnReset(wxCommandEvent& event) override;
    void OnChange(wxCommandEvent& event) override;
    void OnGroupToggled(wxCommandEvent& event) override;
    void OnGroupListClick(wxMouseEvent& event) override;
    void OnDuplicateActivated(wxListEvent& event) override;
    void OnHistoryColumnClick(wxListEvent& event) override;
    void OnHistoryActivated(wxListEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnApply(wxCommandEvent& event) override;
    // The one-shot timer after a refused group toggle: the kept rows end checked.
    void Notify();

    // 0, or the code that stopped the save (the dialog stays open).
    int ApplyChanges();

    TokenClient* tokenClient;
    bool canManage = true;
    bool fieldsChanged = false;
    bool duplicatesChanged = false;
    bool managementChanged = false;
    bool groupsChanged = false;
    VaultItem item;
    bool modified = false;
    RecordCompare historySort = CompareAccessByTime;
    ManagementPolicy policy;
    const std::vector<VaultItem>* listedItems;
    std::vector<bool> keptChecks;
    std::vector<TokenGroup> masterGroups;
    std::vector<VaultAccessRecord> accessRecords;

private:
    class CheckTimer : public wxTimer {
    public:
        explicit CheckTimer(wxItProperties& owner) : owner_(owner) {}
        void Notify() override { owner_.Notify(); }

    private:
        wxItProperties& owner_;
    };

    void LoadAccessHistory();
    void LoadDuplicates();
    void LoadManagement(bool manageable);
    void LoadGeneral();
    void MarkChanged(bool& flag);
    // Queues the policy for each chosen member; 0 or the code that stopped it.
    int QueueManagementChanges(std::vector<TokenId>& membership);

    CheckTimer timer_{*this};
};

}  // namespace Varnock
