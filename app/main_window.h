// The program's one window: the service's web site in the browser, the
// sign-in panel over it while nobody is signed in, the thin progress bar, and
// the Done and Print Page buttons of a pop-up page shown in place. A
// resizable frame; Enter and Escape reach the focused control and never close
// it; closing it ends the program.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "account/token_client.h"
#include "app/explorer.h"
#include "app/sign_in_clock.h"
#include "app/sign_in_flows.h"
#include "app/sign_in_window.h"
#include "vault/vault_link.h"

class CEasySignInSetupDlg;
class CParentSignInDlg;
class wxButton;
class wxGauge;

class CTolvaneDlg : public wxFrame, public SignInWindow, private BrowserEvents {
public:
    enum ControlId {
        kBrowserId = 1000,
        kProgressId = 1011,
        kDoneButton = 1015,
        kPrintPageButton = 1017,
    };
    enum MenuCommand { kAboutCommand = 16, kSignOutCommand = 101 };

    // Where a vnv:// link met in the browser goes (the token client's
    // dispatcher, which tells its own failures); its result is not used.
    using VaultLinkHandler = std::function<int(const Varnock::VaultLink&)>;

    CTolvaneDlg();
    ~CTolvaneDlg() override;

    // Browser and navigation.
    void NavigateBrowser(const wxString& url, const std::string& body = {}) override;
    // `frame_started`: a frame may have moved the main window; it is
    // refused a sign-out address without signing the user out.
    bool FilterNavigation(const wxString& url, bool frame_started = false);
    void OpenPopupInPlace(const wxString& context_url, const wxString& url);
    void ClosePopup();
    void OnPrintPage();

    // Sign-in state, timers and sign-out.
    void OnTimer(int id);
    void StartProgress(int id) override;
    void ClearSignInError() override;
    void SignOut() override;
    void OnSysCommand(int command);

    // Sign-ins (the flows do the work) and the easy sign-in setup.
    void StartStudentSignIn(const std::string& tolvane_id, const std::string& password) override;
    void StartTokenSignIn() override;
    void ShowEasySignInSetup() override;

    // Seams for tests (and the place where the token client plugs in).
    void SetVaultLinkHandler(VaultLinkHandler handler) { vaultLinkHandler_ = std::move(handler); }
    // The token sign-in's hand-over of its session link (0: signed in), and
    // whether a token is plugged in.
    void SetTokenSignIn(VaultLinkHandler handler) { signIns_.SetTokenSignIn(std::move(handler)); }
    void SetTokenPresence(std::function<bool()> present) { signIns_.SetTokenPresence(std::move(present)); }
    // Whether soft-token files are stored on this computer.
    void SetSoftTokenCheck(std::function<bool()> check) { softTokensOnDisk_ = std::move(check); }

    // Counts sign-outs: a sign-in reply read before the latest one is
    // dropped (read by the requests' workers too).
    unsigned SignOutCount() const override { return signOuts_.load(); }

    App::SignInState& State() override { return state_; }
    const wxString& ReturnPage() const { return returnPage_; }
    bool WelcomeChosen() const { return signIns_.WelcomeChosen(); }
    int ProgressPosition() const;
    bool ProgressShown() const;

    // Made on first use, at the latest just after the window's first paint.
    CExplorer1& browser();
    bool BrowserMade() const { return browserMade_; }
    Varnock::TokenClient& tokenClient() { return tokenClient_; }
    CParentSignInDlg* panel() const { return panel_; }
    wxButton* doneButton() const { return doneButton_; }
    wxButton* printPageButton() const { return printPageButton_; }
    wxGauge* progressBar() const { return progress_; }
    wxWindow* client() const { return client_; }

private:
    void MakeMenu();
    void OnInitDialog();
    void LayOut();
    void OnSize(wxSizeEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void ProgressTick(bool finishing);
    void AskWelcomeQuestion();

    // SignInWindow
    wxWindow* Window() override { return this; }
    CParentSignInDlg& Panel() override { return *panel_; }
    void CopyBrowserCookies(const std::vector<std::string>& set_cookies, const std::string& origin,
                            std::function<void()> done) override;
    // A page's vnv:// link may go to the token client now: not while it
    // handles one, nor while a window of the program is modal.
    bool TakePageLink();

    // BrowserEvents
    bool OnBeforeNavigate2(const wxString& url, bool frame_started) override;
    void OnNavigateComplete2(const wxString& url, bool frame_started) override;
    void OnNavigateError(const wxString& url, uint32_t status) override;
    void OnNewWindow3(const wxString& context_url, const wxString& url) override;
    void OnWindowClosing() override;

    wxWindow* client_ = nullptr;  // the frame's one child: every control sits on it
    CParentSignInDlg* panel_ = nullptr;
    std::unique_ptr<CEasySignInSetupDlg> easySignIn_;
    App::SignInState state_;
    wxString returnPage_;
    bool popupShown_ = false;  // the browser sits below the 26-pixel strip
    std::atomic<unsigned> signOuts_{0};
    wxWindow* browserHost_ = nullptr;  // the browser's parent, below the panel
    CExplorer1 browser_;
    bool browserMade_ = false;
    wxWindow* progressHost_ = nullptr;
    wxGauge* progress_ = nullptr;
    wxButton* printPageButton_ = nullptr;
    wxButton* doneButton_ = nullptr;
    wxTimer idleTimer_;
    wxTimer pageProgressTimer_;
    wxTimer requestProgressTimer_;
    wxTimer welcomeTimer_;
    // The target of every vnv:// link and of the token sign-in; it lives as
    // long as the window.
    Varnock::TokenClient tokenClient_;
    VaultLinkHandler vaultLinkHandler_;
    bool linkRunning_ = false;   // the token client handles a page's link
    bool linkDropTold_ = false;  // the log has a line for the links dropped
    SignInFlows signIns_;  // after the token client, which it uses
    std::function<bool()> softTokensOnDisk_;
};
