// The PIN personalization dialog: gives a new token a name and a PIN (and an
// expired or personalized token a new PIN), registers a new token with its
// management server first where the policy asks for it, then asks for the
// recovery e-mail and phone. The work runs on a worker with its own token
// handle (account/personalize/pin_personalization.h). Ends with 1 done, 2 cancelled.
#pragma once

#include "dialogs/dlgkit/dialog.h"
#include "account/panels.h"
#include "account/personalize/pin_personalization.h"
#include "token/token_info.h"

class CPersonalizePinDlg : public Dlgkit::Dialog {
public:
    // `pin` receives the new PIN as soon as the PIN step succeeded.
    CPersonalizePinDlg(const Varnock::TokenInfo& info, Platform::SecureString& pin, bool pinExpired);
    ~CPersonalizePinDlg() override;

    const PersonalizeRequest& Request() const { return request_; }
    bool ChangeMode() const { return changeMode_; }
    bool Busy() const { return busy_; }

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnLinkClick(const Dlgkit::LinkEvent& link) override;
    void OnTimer(int id) override;

private:
    void ShowPinPage();
    void ShowRecoveryPage();
    void ShowBusyPage();
    void HideFields();
    void GrowWindow(int units);
    // False when the page's checks stopped (or the user cancelled a question).
    bool OnOK();
    bool CheckPinStep();
    bool ChooseRegistration();
    bool CheckRecoveryStep();
    void StartWorker();
    void ToggleComplexityText();
    Platform::SecureString ReadEdit(int id, size_t limit);

    PersonalizeRequest request_;
    Platform::SecureString& callerPin_;
    bool recoveryKnown_;
    std::wstring description_;
    bool pinExpired_;
    bool changeMode_;
    bool busy_ = false;
    int initialHeight_ = 0;
    int grown_ = 0;
    CGenericHeader header_;
    CGenericFooter footer_;
};
