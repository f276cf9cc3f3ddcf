// The main window's browser: wxWebView on WebKitGTK, driven the way the
// window's rules expect of an embedded browser. Where wx 3.2 falls short it
// reaches the WebKit view itself:
// - a new window is never created: "create" is answered with no view (wx's
//   answer, the asking view itself, made WebKit abort this process), and
//   its URL is reported only for the service's page while it never held a
//   frame. A script in every frame refuses the requests it can see before
//   they get there (page_rules);
// - window.close() is wrapped by a user script that posts to a script
//   message handler, since WebKit lets a page close only windows it opened;
//   the script runs in the top frame only, and its messages carry a secret
//   of the document, new for every document, so that a frame's are dropped;
//   the secret counts only for the service's page, which is the document of
//   the service's own origin, however it came to be shown;
// - every frame of every document, from its first script on, tells the
//   browser through a script world of its own that the main document holds
//   a frame; that mark stays while the document lives;
// - a vnv:// address is never loaded; it reaches the sink only when the
//   service's page asked for it itself: a link of it followed (the page
//   script tells), or its own navigation while it never held a frame.
//   Never from a redirect;
// - the window's rules (OnBeforeNavigate2) apply to main-frame navigations
//   only, when their first request starts; a frame's navigations are its
//   own, and one of the main window that a frame may have started signs
//   nobody out;
// - a download asks the user where to save it first (the toolkit's save
//   dialog, naming the site of the document that started it); nothing is
//   written before, nor after Cancel; one dialog at a time: a download that
//   starts while one is open ends unwritten, and so does a frame's that no
//   click of the user's came just before; print() of a page that holds a
//   frame the same way;
// - a POST is a page whose form submits itself (no API takes a body);
// - a load error is reported with WebKit's own GError, mapped to a status,
//   since wx folds "cannot resolve", "cannot connect" and "bad certificate"
//   into one code;
// - a certificate that verifies against the deployment's extra roots for its
//   host is allowed, and the navigation repeated with its body.
// Every report reaches the events sink from the event loop (CallAfter), never
// inside a WebKit signal, except OnBeforeNavigate2 of a main-frame
// navigation, whose answer stops it: its sink must only decide, and defer
// anything that shows a window or starts a load.
#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxWebView;
class wxWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitDownload WebKitDownload;

class BrowserEvents {
public:
    virtual ~BrowserEvents() = default;
    // A main-frame navigation, or a vnv:// link of the service's page; a
    // frame may have started it when `frame_started`. False cancels it.
    virtual bool OnBeforeNavigate2(const wxString& url, bool frame_started) = 0;
    virtual void OnNavigateComplete2(const wxString& url, bool frame_started) = 0;
    virtual void OnNavigateError(const wxString& url, uint32_t status) = 0;
    // A page asked for a new window; none was opened.
    virtual void OnNewWindow3(const wxString& context_url, const wxString& url) = 0;
    // The page called window.close(); the browser stays.
    virtual void OnWindowClosing() = 0;
};

class CExplorer1 {
public:
    CExplorer1();
    ~CExplorer1();
    CExplorer1(const CExplorer1&) = delete;
    CExplorer1& operator=(const CExplorer1&) = delete;

    // Creates the browser as a child of `parent`, reporting to `events`.
    bool Create(wxWindow* parent, int id, BrowserEvents* events);
    wxWebView* GetWindow() const { return view_; }

    // Loads `url`, or with a form-encoded `body` posts it to `url` through a
    // page that submits itself. The user agent is set first, every time.
    void Navigate2(const std::string& url, const std::string& body, const std::string& user_agent);
    // Gives the browser the cookies that a reply from `origin_url` set (the
    // values of its Set-Cookie headers), then runs `done`. Cookies the
    // browser would refuse from that origin are left out.
    void CopyCookies(const std::vector<std::string>& set_cookies, const std::string& origin_url,
                     std::function<void()> done);
    // A page is loading.
    bool IsBusy() const;
    // The print dialog for the shown page.
    void PrintPage();
    wxString CurrentUrl() const;

private:
    struct Signals;

    // Loads the program starts itself: no frame started them.
    void ExpectProgramLoad(const std::string& url);
    bool TakeProgramLoad(const char* uri);
    void EndDownload(WebKitDownload* download);
    // The user clicked in the page (or pressed Enter or Space) just now; a
    // frame's download or print takes that click, so it counts once.
    bool TakeUserClick();
    void HandleScriptMessage(const std::string& text);
    WebKitWebView* WebView() const;
    // The document just committed takes the secret of the page script; the
    // script is written anew, with a new secret, for the next one.
    void RenewPageScript();
    // The save dialog for a download of `site` named `name`: Save sets the
    // destination, anything else cancels the download.
    void AskDownloadDestination(WebKitDownload* download, const std::string& name, const std::string& site);

    wxWebView* view_ = nullptr;  // owned by its parent window
    BrowserEvents* events_ = nullptr;
    struct CookieCopy;
    void* cancellable_ = nullptr;  // GCancellable of pending cookie copies
    // The last navigation asked for, to repeat after a certificate is allowed.
    std::string last_url_;
    std::string last_body_;
    std::string last_user_agent_;
    // The shown document's secret, and the one its successor will get.
    std::string page_secret_;
    std::string next_secret_;
    void* page_script_ = nullptr;  // WebKitUserScript carrying next_secret_
    // Whether the shown document is the service's page, its address,
    // whether it holds or held a frame; documents committed so far; whether
    // a frame may have started the main-frame load under way.
    bool document_trusted_ = false;
    std::string document_uri_;
    bool document_held_frame_ = false;
    // The shown document is the service's page and never held a frame:
    // only then is a request WebKit does not place (a new window, a
    // script's vnv:// navigation) surely the page's own.
    bool ServicePageWithoutFrames() const { return document_trusted_ && !document_held_frame_; }
    unsigned documents_ = 0;
    bool load_by_frame_ = false;
    std::vector<std::string> programLoads_;
    // Downloads waiting for the user's answer (a reference each).
    std::vector<WebKitDownload*> downloads_;
    bool asking_ = false;    // a save dialog is asked for
    bool printing_ = false;  // a page's print dialog is up
    // The user's last click (or Enter, Space) in the page.
    std::optional<std::chrono::steady_clock::time_point> last_click_;
    // When the page was last fetched again after its web process died.
    std::optional<std::chrono::steady_clock::time_point> last_crash_reload_;
};
