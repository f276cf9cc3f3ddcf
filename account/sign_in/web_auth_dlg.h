// The "Secure Sign In" dialog: finds what the user can sign in with (a USB
// token here, or a soft token stored for the link's server), asks for the PIN
// and signs the token client's vault client in. This is the window, the view
// (account/sign_in/web_auth_view.h) that WebAuthEngine drives; what it does
// step by step is the engine (account/sign_in/web_auth_engine.h).
#pragma once

#include <memory>
#include <string>

#include "dialogs/dlgkit/dialog.h"
#include "account/panels.h"
#include "account/sign_in/web_auth_view.h"

class WebAuthEngine;

namespace Varnock {
class TokenClient;
struct VaultLink;
}

class CWebAuthDlg : public Dlgkit::Dialog, public WebAuthView {
public:
    CWebAuthDlg(Varnock::TokenClient& client, const Varnock::VaultLink& link, std::string groupIdText,
                std::string sessionCode);
    ~CWebAuthDlg() override;

    WebAuthEngine& Engine() { return *engine_; }
    // The page laid out last, the busy page 0 included.
    int ShownPage() const { return shownPage_; }

    // WebAuthView
    void LayOutPage(const WebAuthPageLayout& layout) override;
    void StepProgress() override;
    void StartTimer() override { SetTimer(100, 100); }
    void StopTimer() override { KillTimer(100); }
    bool TimerRunning() const override { return IsTimerRunning(100); }
    void EndDialog(int code) override { Dlgkit::Dialog::EndDialog(code); }
    void HideDialog() override { Dlgkit::Dialog::HideDialog(); }
    void ShowDialog() override { Dlgkit::Dialog::ShowDialog(); }
    Platform::SecureString ReadPin() override;
    void FocusPin() override;
    void DisableFooter() override;
    void Warn(const std::wstring& text) override;
    bool AskYesNo(const std::wstring& text) override;
    void ShowServerMessage(const std::string& text, uint32_t status) override;
    void OpenAddress(const std::wstring& address) override;
    int RunPersonalization(Platform::SecureString& pin, bool expired) override;
    WizardEnd RunAddSoftToken(const Varnock::SoftTokenListEntry* existing, bool resetPin,
                              const FormMap* status) override;
    int RunAddUsbToken(const Platform::SecureString& pin) override;
    ChooserEnd RunChooser(const Varnock::SoftTokenListEntry& current) override;

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnLinkClick(const Dlgkit::LinkEvent& link) override;
    void OnTimer(int id) override;

private:
    // On the PIN pages: OK enabled only while the PIN edit holds text.
    void EnableOkForPin();
    void FitToControl(int id);
    void PlaceBelow(int id, int aboveId, int gap);

    Varnock::TokenClient& client_;
    std::unique_ptr<WebAuthEngine> engine_;
    CQuillonIdentityHeader header_;
    CGenericFooter footer_;
    int shownPage_ = -1;
};
