// The soft-token enrolment wizard: enrols a new soft token, changes or resets
// the PIN of one, and creates and verifies the user's online account as the
// account web service asks. Ends with 1 (the token is ready, or belongs to
// another server), 2 (cancelled, or handed to the web site) or 3 ("Change
// User", or the service no longer knows the token and its file was deleted).
#pragma once

#include "account/enrolment/enrolment_wizard.h"
#include "account/enrolment/soft_token_enrolment.h"
#include "vault/soft_token/soft_token_store.h"

class CAddSoftTokenDlg : public CEnrolmentWizard {
public:
    // A new soft token.
    explicit CAddSoftTokenDlg(Varnock::VaultClient& vault);
    // A soft token stored here: its PIN change, or its reset; with a status
    // reply, the wizard starts by routing that status.
    CAddSoftTokenDlg(Varnock::VaultClient& vault, const Varnock::SoftTokenListEntry& entry, bool reset_pin,
                     const FormMap* status_reply = nullptr);

    // The PIN the user chose on the new-token page (empty otherwise).
    Platform::SecureString ChosenPin() const;
    const SoftTokenEnrolment& Work() const { return work_; }

protected:
    void OnInitDialog() override;
    void ShowPage(int page) override;
    void OnOK(int page) override;
    void OnRequestDone() override;
    int PageOf(Step step) const override;
    void OnCommand(int id) override;
    void OnCancelWhileBusy() override { work_.stop = true; }

    void ApplyRoute(const StatusRoute& route) override;
    const FormMap& LastReply() const override { return work_.request; }

private:
    SoftTokenEnrolment work_;
    int first_page_ = 3;
    bool route_at_start_ = false;
};

// The vault server of soft tokens (string 3191 as host[:port]); false when
// the deployment names none.
bool SoftTokenServer(std::string& host, int& port);
