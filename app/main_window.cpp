#include "app/main_window.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include "dialogs/dlgkit/units.h"
#include "account/service/form_settings.h"
#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/app_settings.h"
#include "app/easy_sign_in_dialog.h"
#include "app/navigate_errors.h"
#include "app/navigation_rules.h"
#include "app/prompt_banner.h"
#include "app/sign_in_panel.h"
#include "app/settings_notice.h"
#include "app/user_key.h"
#include "app/welcome_dialog.h"
#include "app/window_shape.h"
#include "client/token_ui.h"
#include "dialogs/manners/dialog_manners.h"
#include "dialogs/manners/first_paint.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/message_box/open_address.h"
#include "token/text.h"

namespace {

// A window of the program is modal (a dialog, a message box, a file dialog):
// the toolkit marks each such window while it is shown.
bool ModalWindowShown() {
    GList* windows = gtk_window_list_toplevels();
    bool modal = false;
    for (GList* item = windows; item && !modal; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        modal = gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window));
    }
    g_list_free(windows);
    return modal;
}

constexpr int kPopupStrip = 26;  // pixels above the browser while a pop-up page is shown
const wxColour kWhite(0xFF, 0xFF, 0xFF);
const wxColour kPopupStripColour(0x1D, 0x47, 0x7D);

}  // namespace

CTolvaneDlg::CTolvaneDlg()
    : wxFrame(nullptr, wxID_ANY, "Tolvane Learning System", wxDefaultPosition,
              wxSize(Dlgkit::DialogUnitsToPixelsX(500), Dlgkit::DialogUnitsToPixelsY(345)),
              wxDEFAULT_FRAME_STYLE),
      idleTimer_(this, App::kIdleTimer),
      pageProgressTimer_(this, App::kPageProgressTimer),
      requestProgressTimer_(this, App::kRequestProgressTimer),
      welcomeTimer_(this, App::kWelcomeTimer),
      vaultLinkHandler_(
          [this](const Varnock::VaultLink& link) { return Varnock::ProcessUserLink(tokenClient_, link); }),
      signIns_(*this, tokenClient_),
      softTokensOnDisk_([this] {
          return !tokenClient_.vaultClient.ListSoftTokens("", Varnock::kVaultLinkDefaultPort).empty();
      }) {
    signIns_.SetTokenSignIn(
        [this](const Varnock::VaultLink& link) { return Varnock::ProcessUserLink(tokenClient_, link); });
    signIns_.SetTokenPresence([this] { return tokenClient_.token.SelectFirstOfKind(0) == 0; });
    // The menu bar first: set after the browser, it would resize the
    // browser's view once more before the window is shown.
    MakeMenu();
    client_ = new wxPanel(this, wxID_ANY);
    // The browser's place, made first so that what follows stays above it.
    browserHost_ = new wxPanel(client_, wxID_ANY);  // hands its focus to the browser
    browserHost_->SetBackgroundColour(kWhite);
    printPageButton_ = new wxButton(client_, kPrintPageButton, "Print Page");
    doneButton_ = new wxButton(client_, kDoneButton, "Done");
    printPageButton_->Hide();
    doneButton_->Hide();

    printPageButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintPage(); });
    doneButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClosePopup(); });
    client_->Bind(wxEVT_SIZE, &CTolvaneDlg::OnSize, this);
    Bind(wxEVT_MENU, &CTolvaneDlg::OnMenu, this);
    Bind(wxEVT_TIMER, &CTolvaneDlg::OnTimerEvent, this);
    OnInitDialog();
}

CTolvaneDlg::~CTolvaneDlg() {
    // No reply may reach a window that is gone.
    signIns_.CancelRequests();
    idleTimer_.Stop();
    pageProgressTimer_.Stop();
    requestProgressTimer_.Stop();
    welcomeTimer_.Stop();
}

// The system menu's two commands, as a menu of the window.
void CTolvaneDlg::MakeMenu() {
    auto* menu = new wxMenu;
    menu->Append(wxID_CLOSE, "&Close\tAlt+F4");
    menu->AppendSeparator();
    menu->Append(kAboutCommand, "&About Tolvane...");
    menu->Append(kSignOutCommand, "Sign Out");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Tolvane");
    SetMenuBar(bar);
}

void CTolvaneDlg::OnInitDialog() {
    SetIcons(App::ApplicationIcons());

    // The token client's process-wide settings.
    Varnock::UsbTokenTerm = "Varnock";
    Varnock::UsbSecurityTokenTerm = "Varnock Token";
    SetFormHashMarker(App::AccountRequestKey());
    SetFormPathPrefix("/apps/tolvane/");
    PortalPromptBanner = App::PromptBanner();

    client_->SetBackgroundColour(kWhite);

    panel_ = new CParentSignInDlg(this, client_);
    panel_->Raise();
    // Making the browser is most of a start's work, and the panel covers
    // it: it is made once the panel has been painted, or when first needed.
    DialogManners::AfterFirstPaint(*panel_, [this] { browser(); });
    // The bar lies over the browser and the panel, which have windows of
    // their own: it sits in one too, made after them so that it is on top.
    progressHost_ = new wxWindow(client_, wxID_ANY);
    progress_ = new wxGauge(progressHost_, kProgressId, App::kProgressRange, wxDefaultPosition, wxDefaultSize,
                            wxGA_HORIZONTAL | wxGA_SMOOTH);
    progressHost_->Hide();

    SetMinSize(wxSize(App::kMinimumWidth, App::kMinimumHeight));
    int display = wxDisplay::GetFromWindow(this);
    wxRect work = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    App::InitialShape shape = App::ChooseInitialShape(work.width, work.height);
    SetSize(shape.width, shape.height);
    // Kept as a client size, the window is shown at once: the toolkit would
    // otherwise wait for the window manager's frame size and meanwhile lay
    // the menu bar out 2 pixels wide (a GTK critical at every start). The
    // frame is drawn around it.
    SetClientSize(GetClientSize());
    // Where a window manager would put it, part of it may lie off screen.
    DialogManners::PlaceOver(*this, nullptr);
    if (shape.maximise) Maximize();
    LayOut();
    panel_->FocusFirstUsefulField();

    idleTimer_.Start(App::kIdleTimerMs);
    if (App::TakeShowWelcome()) welcomeTimer_.StartOnce(App::kWelcomeTimerMs);
    // Damaged settings met while reading them, told once the window shows.
    CallAfter([this] { App::TellSetAsideSettings(this); });
}

void CTolvaneDlg::LayOut() {
    wxSize size = client_->GetClientSize();
    int top = popupShown_ ? kPopupStrip : 0;
    browserHost_->SetSize(0, 0, size.x, size.y);
    if (wxWindow* view = browser_.GetWindow()) view->SetSize(0, top, size.x, std::max(0, size.y - top));
    // The buttons keep their place at the right of the strip.
    int buttonHeight = kPopupStrip - 4;
    int doneWidth = std::max(Dlgkit::DialogUnitsToPixelsX(37), doneButton_->GetBestSize().x);
    int printWidth = std::max(Dlgkit::DialogUnitsToPixelsX(48), printPageButton_->GetBestSize().x);
    doneButton_->SetSize(size.x - Dlgkit::DialogUnitsToPixelsX(2) - doneWidth, 2, doneWidth, buttonHeight);
    printPageButton_->SetSize(
        size.x - Dlgkit::DialogUnitsToPixelsX(2) - doneWidth - Dlgkit::DialogUnitsToPixelsX(8) - printWidth,
        2, printWidth, buttonHeight);
    if (progressHost_) {
        progressHost_->SetSize(0, 0, size.x, Dlgkit::DialogUnitsToPixelsY(6));
        progress_->SetSize(progressHost_->GetClientSize());
    }
    if (panel_) panel_->SetSize(0, 0, size.x, size.y);
}

void CTolvaneDlg::OnSize(wxSizeEvent& event) {
    LayOut();
    event.Skip();
}

void CTolvaneDlg::OnMenu(wxCommandEvent& event) {
    if (event.GetId() == wxID_CLOSE) {
        Close();
        return;
    }
    OnSysCommand(event.GetId());
}

void CTolvaneDlg::OnSysCommand(int command) {
    if (command == kSignOutCommand) {
        SignOut();
    } else if ((command & ~0xF) == kAboutCommand) {
        CAboutDlg about(this);
        about.ShowModal();
    }
}

// ---- browser

CExplorer1& CTolvaneDlg::browser() {
    if (!browserMade_) {
        browserMade_ = true;
        browser_.Create(browserHost_, kBrowserId, this);
        LayOut();
    }
    return browser_;
}

void CTolvaneDlg::NavigateBrowser(const wxString& url, const std::string& body) {
    std::string target = body.empty() ? url.ToStdString(wxConvUTF8) : App::SignInPostUrl(App::SignInHost());
    browser().Navigate2(target, body, App::BrowserUserAgent());
}

bool CTolvaneDlg::FilterNavigation(const wxString& url, bool frame_started) {
    std::wstring wide = url.ToStdWstring();
    switch (App::ClassifyNavigation(wide, wxString::FromUTF8(App::ServiceDomain()).ToStdWstring(),
                                    wxString::FromUTF8(App::SignInHost()).ToStdWstring())) {
        case App::NavigationVerdict::kBlank:
            return true;
        case App::NavigationVerdict::kVaultLink: {
            if (!TakePageLink()) return false;
            Varnock::VaultLink link = Varnock::ParseVaultLink(Varnock::WideToUtf8(wide));
            // The token client shows dialogs: never from inside the browser's signal.
            CallAfter([this, link] {
                // A dialog may have opened meanwhile, or the window be closing: its
                // modal loops would outlive it.
                if (IsBeingDeleted() || !TakePageLink()) return;
                linkRunning_ = true;
                if (vaultLinkHandler_) vaultLinkHandler_(link);
                linkRunning_ = false;
            });
            return false;
        }
        case App::NavigationVerdict::kSignOut:
            // A frame cannot sign the user out by moving the main window.
            if (!frame_started) CallAfter([this] { SignOut(); });
            return false;
        case App::NavigationVerdict::kAllow:
            break;
    }
    StartProgress(App::kPageProgressTimer);
    state_.idle_seconds = 0;
    return true;
}

bool CTolvaneDlg::TakePageLink() {
    if (!linkRunning_ && !ModalWindowShown()) {
        linkDropTold_ = false;
        return true;
    }
    // One line for a whole burst of them.
    if (!linkDropTold_) g_message("a page's vnv:// links are dropped while a window of the program is open");
    linkDropTold_ = true;
    return false;
}

bool CTolvaneDlg::OnBeforeNavigate2(const wxString& url, bool frame_started) {
    return FilterNavigation(url, frame_started);
}

void CTolvaneDlg::OnNavigateComplete2(const wxString& url, bool frame_started) {
    FilterNavigation(url, frame_started);
}

void CTolvaneDlg::OnNavigateError(const wxString& url, uint32_t status) {
    switch (App::ClassifyNavigateError(url.ToStdWstring(), status)) {
        case App::NavigateErrorAction::kNothing:
            return;
        case App::NavigateErrorAction::kConnectFailed:
            state_.request_done = true;
            state_.signed_in = false;
            App::ShowFailedToConnect(this);
            SignOut();
            return;
        case App::NavigateErrorAction::kSilentSignOut:
            SignOut();
            return;
    }
}

void CTolvaneDlg::OnNewWindow3(const wxString& context_url, const wxString& url) {
    OpenPopupInPlace(context_url, url);
}

void CTolvaneDlg::OpenPopupInPlace(const wxString& context_url, const wxString& url) {
    switch (App::ClassifyPopup(url.ToStdWstring())) {
        case App::PopupVerdict::kOpenExternally:
            OpenAddressOrTell(url.ToStdString(wxConvUTF8), this);
            return;
        case App::PopupVerdict::kIgnore:
            return;
        case App::PopupVerdict::kInPlace:
            break;
    }
    if (returnPage_.empty() && !url.empty()) {
        client_->SetBackgroundColour(kPopupStripColour);
        client_->Refresh();
        popupShown_ = true;
        LayOut();
    }
    doneButton_->Show();
    printPageButton_->Show();
    returnPage_ = context_url;
    NavigateBrowser(url);
}

void CTolvaneDlg::ClosePopup() {
    doneButton_->Hide();
    printPageButton_->Hide();
    // A pop-up opened from a page without an address has no page to go back
    // to; the browser still gets its full height back.
    if (popupShown_) {
        client_->SetBackgroundColour(kWhite);
        client_->Refresh();
        popupShown_ = false;
        LayOut();
    }
    if (returnPage_.empty()) return;
    wxString page = returnPage_;
    NavigateBrowser(page);
    returnPage_.clear();
}

void CTolvaneDlg::OnWindowClosing() {
    if (!returnPage_.empty()) {
        ClosePopup();
    } else {
        SignOut();
    }
}

void CTolvaneDlg::CopyBrowserCookies(const std::vector<std::string>& set_cookies, const std::string& origin,
                                     std::function<void()> done) {
    browser().CopyCookies(set_cookies, origin, std::move(done));
}

void CTolvaneDlg::OnPrintPage() {
    browser_.PrintPage();
}

// ---- sign-ins

void CTolvaneDlg::StartStudentSignIn(const std::string& tolvane_id, const std::string& password) {
    signIns_.StartStudentSignIn(tolvane_id, password);
}

void CTolvaneDlg::StartTokenSignIn() {
    signIns_.StartTokenSignIn();
}

void CTolvaneDlg::ShowEasySignInSetup() {
    easySignIn_.reset();
    easySignIn_ = std::make_unique<CEasySignInSetupDlg>(this);
    easySignIn_->ShowModal();
}

// ---- timers, progress and sign-out

void CTolvaneDlg::OnTimerEvent(wxTimerEvent& event) {
    OnTimer(event.GetId());
}

void CTolvaneDlg::OnTimer(int id) {
    switch (id) {
        case App::kIdleTimer:
            switch (App::IdleTick(state_)) {
                case App::IdleAction::kSignOut:
                    SignOut();
                    break;
                case App::IdleAction::kClearError:
                    ClearSignInError();
                    break;
                case App::IdleAction::kNone:
                    break;
            }
            return;
        case App::kPageProgressTimer:
            ProgressTick(!browser_.IsBusy() || state_.request_done);
            return;
        case App::kRequestProgressTimer:
            ProgressTick(state_.request_done);
            return;
        case App::kWelcomeTimer:
            welcomeTimer_.Stop();
            AskWelcomeQuestion();
            return;
        default:
            return;
    }
}

namespace {

// While a modal dialog is open the toolkit drops the window manager's close
// request of every other window (of its window group, and then the one of
// the window itself). The welcome question is asked of a window the user may
// rather close: the question gets a group of its own, and the window's close
// ends the question, then the window. The window takes no input meanwhile
// all the same: the modal run disables it.
struct CloseDuringQuestion {
    GtkWidget* window;
    wxDialog* question;
    bool asked = false;
};

gboolean SeeCloseRequest(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* watch = static_cast<CloseDuringQuestion*>(data);
    if (count > 0 && g_value_get_object(&values[0]) == G_OBJECT(watch->window) && !watch->asked) {
        watch->asked = true;
        if (watch->question->IsModal()) watch->question->EndModal(wxID_CANCEL);
    }
    return TRUE;  // stays until the question ends
}

}  // namespace

void CTolvaneDlg::AskWelcomeQuestion() {
    // A computer that holds a soft token has been used with the token client.
    if (softTokensOnDisk_ && softTokensOnDisk_()) return;
    CWelcomeDlg welcome(this);
    CloseDuringQuestion watch{m_widget, &welcome};
    GtkWindowGroup* own = gtk_window_group_new();
    gtk_window_group_add_window(own, GTK_WINDOW(welcome.m_widget));
    g_object_unref(own);  // the question holds it
    const guint signal = g_signal_lookup("delete-event", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(signal, 0, SeeCloseRequest, &watch, nullptr);
    const int answer = welcome.ShowModal();
    g_signal_remove_emission_hook(signal, hook);
    if (watch.asked) {
        Close();
        return;
    }
    if (answer != wxID_OK) return;
    signIns_.ChooseWelcome();
    signIns_.StartTokenSignIn();
}

void CTolvaneDlg::ProgressTick(bool finishing) {
    if (!finishing) {
        progress_->SetValue(App::ProgressWaitStep(progress_->GetValue()));
        return;
    }
    int position = App::ProgressFinishStep(progress_->GetValue());
    progress_->SetValue(position);
    if (position < App::kProgressRange) return;
    progressHost_->Hide();
    if (state_.progress_timer == App::kPageProgressTimer) pageProgressTimer_.Stop();
    if (state_.progress_timer == App::kRequestProgressTimer) requestProgressTimer_.Stop();
    state_.progress_timer = 0;
    if (state_.signed_in) panel_->Hide();
}

void CTolvaneDlg::StartProgress(int id) {
    if (state_.progress_timer != 0) return;
    progress_->SetRange(App::kProgressRange);
    progress_->SetValue(0);
    progressHost_->Show();
    progressHost_->Raise();
    state_.request_done = false;
    (id == App::kPageProgressTimer ? pageProgressTimer_ : requestProgressTimer_).Start(App::kProgressTimerMs);
    state_.progress_timer = id;
}

int CTolvaneDlg::ProgressPosition() const {
    return progress_->GetValue();
}
bool CTolvaneDlg::ProgressShown() const {
    return progressHost_->IsShown();
}

void CTolvaneDlg::ClearSignInError() {
    if (panel_->ErrorText().empty()) return;
    panel_->SetErrorText(wxString());
}

void CTolvaneDlg::SignOut() {
    // A pending sign-in ends here, and a reply already on its way is dropped:
    // the workers are joined first, so every reply they handed over carries
    // the count from before this sign-out.
    signIns_.CancelRequests();
    ++signOuts_;
    if (!returnPage_.empty() || popupShown_) {
        returnPage_ = "about:blank";
        ClosePopup();
    }
    state_.idle_seconds = 0;
    state_.request_done = true;
    state_.signed_in = false;
    state_.student_signed_in = false;
    NavigateBrowser("about:blank");
    ClearSignInError();
    panel_->Raise();
    progressHost_->Raise();  // a bar still finishing stays in sight
    panel_->ClearPassword();
    panel_->Enable();
    panel_->Show();
    panel_->FocusFirstUsefulField();
}
