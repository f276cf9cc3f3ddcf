// The management policy editor: a new policy or a stored one of the connected
// Master, saved through the token client's vault session, with its link handed
// out by mail draft or clipboard. The constructor loads; a caller shows the
// editor only when loadStatus is 0. Ends with 5100 when the policy was saved
// while it was open (OK, Cancel or the missing-link message), else 5101; the
// close box gives 5101.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "account/token_client.h"
#include "dialogs/layouts/policy_properties.h"
#include "vault/management/management_policy.h"

namespace Varnock {

class wxPoProperties : public PolicyProperties {
public:
    // The deferred commands of the OK and link buttons.
    static constexpr int kCommandOK = 2001;
    static constexpr int kCommandSendEmail = 2002;
    static constexpr int kCommandCopyLink = 2003;

    // A new policy. `idText`: a token to duplicate (with `duplicate`), a group
    // to distribute, or empty.
    wxPoProperties(wxWindow* parent, TokenClient* client, const std::string& host, int port,
                   const std::string& idText, const std::string& name, bool duplicate);
    // The stored policy with that identifier.
    wxPoProperties(wxWindow* parent, TokenClient* client, const std::string& host, int port,
                   const std::string& policyIdText);

    void OnFieldText(wxCommandEvent& event) override;
    void OnPurposeSelected(wxCommandEvent& event) override;
    void OnPersonalizationSelected(wxCommandEvent& event) override;
    void OnSettings(wxCommandEvent& event) override;
    void OnMaxUsesSpin(wxSpinEvent& event) override;
    void OnUsableUntilChanged(wxDateEvent& event) override;
    void OnGroupToggled(wxCommandEvent& event) override;
    void OnGroupListClick(wxMouseEvent& event) override;
    void OnSendPolicyEmail(wxCommandEvent& event) override;
    void OnCopyPolicyLink(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

    // 0 or -1 (refused, or the server failed: the user was told).
    int SavePolicy();

    int32_t loadStatus = 0;
    ManagementPolicy policy;
    TokenClient* tokenClient = nullptr;    // not owned
    std::vector<TokenGroup> masterGroups;  // in the list's order, without "Everyone"
    std::string serverHost;
    int32_t serverPort = 0;
    std::string policyId;  // empty until a new policy is saved
    uint8_t modified = 0;
    uint8_t saved = 0;
    uint8_t isNew = 0;

private:
    void SetUpControls(TokenClient* client, const std::string& host, int port);
    void ShowPurposeRows(bool personalization, bool duplicate);
    void SelectPurpose(int purpose);
    // A button's click moves the focus (which ends an edit being typed) and
    // posts the command; the command itself runs the action.
    bool Deferred(wxCommandEvent& event, int command);
    void HandOutLink(bool email);
    void EndEditor(int code);
    bool LockRowChosen() const;
    void Refuse(const std::wstring& caption, const std::wstring& text, wxWindow* focus);
    // Before a new policy's save: the server's policies as they stand, or,
    // after a save whose answer was lost, the policy that save made (taken
    // as this one's, so that saving again changes it rather than making a
    // second). 0, 0x8010006E when the user was told why not, or the
    // listing's failure.
    int SettleNewPolicy();
    // Runs `work` (server work, no window) on a worker with the busy cursor:
    // the windows keep painting meanwhile. Its result.
    int ServerWork(std::function<int()> work);
    // On a worker: connects again and signs in with what the token client
    // holds (the Master's verified PIN, or cached credentials). 0 or the
    // failure.
    int ReconnectOnWorker();

    // The Master's policies before this one's first save was sent.
    std::set<std::string> policiesBefore_;
    bool beforeKnown_ = false;
    // A save of the new policy whose answer never came, under this name.
    bool unsettledSave_ = false;
    std::string unsettledName_;
};

}  // namespace Varnock
