#include "app/explorer.h"

#include <libsoup/soup.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <webkit2/webkit2.h>
#include <wx/filedlg.h>
#include <wx/webview.h>

#include <algorithm>
#include <string_view>

#include "account/service/url_form.h"
#include "app/app_settings.h"
#include "app/navigate_errors.h"
#include "platform/secure_memory.h"

namespace {

// The script message handler that the page script posts to.
constexpr char kPageHandler[] = "tolvanePage";
constexpr char kPageMessageSignal[] = "script-message-received::tolvanePage";
// Run in the top frame of every page before its own scripts, never in a
// frame. WebKit 2.50 here aborts inside its new-window path, before "create"
// is emitted, so a page's request for a new window never reaches it:
// window.open and links that target another window post "open:" and the
// absolute URL instead, and the page carries on as if a pop-up blocker had
// refused. window.close posts "close". The handler is reachable from every
// frame, so each message starts with the document's own secret (written in
// for @SECRET@), kept in this closure where no other page can read it.
constexpr char kPageScript[] = R"js(
(function () {
    var secret = '@SECRET@';
    var handler = window.webkit.messageHandlers.tolvanePage;
    var send = handler.postMessage;
    var apply = Reflect.apply;
    var post = function (message) { apply(send, handler, [secret + ':' + message]); };
    window.open = function (url) {
        var target = (url === undefined || url === null || url === '') ? 'about:blank' : String(url);
        try { target = new URL(target, document.baseURI).href; } catch (e) {}
        post('open:' + target);
        return null;
    };
    window.close = function () { post('close'); };
    document.addEventListener('click', function (event) {
        var node = event.target;
        while (node && !(node.tagName === 'A' || node.tagName === 'AREA')) node = node.parentNode;
        if (!node || !node.target || /^_(self|top|parent)$/i.test(node.target) || !node.href) return;
        event.preventDefault();
        post('open:' + node.href);
    }, true);
})();
)js";

// Run in every frame but the top one: a frame's request for a new window
// would take WebKit's own new-window path; it is refused there quietly.
constexpr char kFrameScript[] = R"js(
(function () {
    if (window === window.top) return;
    window.open = function () { return null; };
    document.addEventListener('click', function (event) {
        var node = event.target;
        while (node && !(node.tagName === 'A' || node.tagName === 'AREA')) node = node.parentNode;
        if (!node || !node.target || /^_(self|top|parent)$/i.test(node.target) || !node.href) return;
        event.preventDefault();
    }, true);
})();
)js";

// A fresh secret for one document's page script: 128 random bits as hex.
std::string NewPageSecret() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char b : bytes) {
        secret += kHex[b >> 4];
        secret += kHex[b & 0x0F];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return secret;
}

// The scheme of the token client's links: never loaded by WebKit itself.
constexpr char kVaultScheme[] = "vnv";

bool IsVaultUri(const char* uri) {
    return uri && g_ascii_strncasecmp(uri, "vnv://", 6) == 0;
}

// Every vnv:// load of any frame ends here, unloaded: only the main frame's
// is then handed on (its load-failed names it; a frame's has none).
void RefuseVaultLoad(WebKitURISchemeRequest* request, gpointer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "vnv:// links are not loaded");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

wxString FromUtf8(const char* text) {
    return text ? wxString::FromUTF8(text) : wxString();
}

// Text placed into the form page: &, <, >, ' and " as entities.
std::string HtmlEscape(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// The host name of a URL, or "" when it has none.
std::string UriHost(const char* uri) {
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    const char* host = g_uri_get_host(parsed);
    std::string out = host ? host : "";
    g_uri_unref(parsed);
    return out;
}

// True when `certificate` verifies, for the host of `uri`, against the PEM
// file of extra trusted roots.
bool VerifiesAgainstExtraRoots(const std::string& roots_file, GTlsCertificate* certificate, const char* uri) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(roots_file.c_str(), &error);
    if (!database) {
        g_clear_error(&error);
        return false;
    }
    GSocketConnectable* identity = g_network_address_parse_uri(uri, 443, &error);
    g_clear_error(&error);
    bool ok = false;
    if (identity) {
        GTlsCertificateFlags flags =
            g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                        identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
        ok = !error && flags == 0;
        g_clear_error(&error);
        g_object_unref(identity);
    }
    g_object_unref(database);
    return ok;
}

}  // namespace

// The WebKit signals that wx 3.2 does not turn into events.
struct CExplorer1::Signals {
    static GtkWidget* OnCreate(WebKitWebView* web_view, WebKitNavigationAction* action, CExplorer1* self) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        wxString url = FromUtf8(request ? webkit_uri_request_get_uri(request) : nullptr);
        wxString context = FromUtf8(webkit_web_view_get_uri(web_view));
        self->view_->CallAfter([self, context, url] { self->events_->OnNewWindow3(context, url); });
        return nullptr;  // no new window, ever
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 CExplorer1* self) {
        // A vnv:// link of the main frame (a frame's never gets here): the
        // sink decides on it; the page stays and shows no error.
        if (IsVaultUri(uri)) {
            self->events_->OnBeforeNavigate2(FromUtf8(uri));
            return TRUE;
        }
        uint32_t status =
            App::NavigateErrorStatus(error ? g_quark_to_string(error->domain) : "", error ? error->code : 0);
        wxString url = FromUtf8(uri);
        self->view_->CallAfter([self, url, status] { self->events_->OnNavigateError(url, status); });
        return FALSE;
    }

    static gboolean OnTlsErrors(WebKitWebView* web_view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags, CExplorer1* self) {
        std::string roots = App::TrustedRootsFile();
        std::string host = UriHost(uri);
        if (roots.empty() || host.empty() || !VerifiesAgainstExtraRoots(roots, certificate, uri)) {
            return FALSE;  // load-failed follows with the TLS error
        }
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(web_view), certificate,
                                                          host.c_str());
        std::string failed = uri;
        self->view_->CallAfter([self, failed] {
            if (failed == self->last_url_) {
                self->Navigate2(self->last_url_, self->last_body_, self->last_user_agent_);
            } else {
                self->view_->LoadURL(wxString::FromUTF8(failed));
            }
        });
        return TRUE;
    }

    // A message posted to the page handler, from any frame of any page.
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, CExplorer1* self) {
        gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
        if (!text) return;
        self->HandleScriptMessage(text);
        g_free(text);
    }

    // A new document in the main frame: it was given the secret of the
    // page script added last; the next document gets a new one.
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, CExplorer1* self) {
        if (event == WEBKIT_LOAD_COMMITTED) self->RenewPageScript();
    }

    // A download of this view: nothing is written until the user has chosen
    // where (decide-destination is answered later, from the event loop).
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, CExplorer1* self) {
        if (webkit_download_get_web_view(download) != self->WebView()) return;
        // Held until answered, or cancelled when the browser goes first.
        g_object_ref(download);
        self->downloads_.push_back(download);
        g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), self);
    }

    static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, CExplorer1* self) {
        g_signal_handlers_disconnect_by_data(download, self);
        WebKitURIRequest* request = webkit_download_get_request(download);
        std::string site = UriHost(request ? webkit_uri_request_get_uri(request) : "");
        if (site.empty()) site = UriHost(webkit_web_view_get_uri(self->WebView()));
        std::string name = suggested ? suggested : "";
        self->view_->CallAfter(
            [self, download, name, site] { self->AskDownloadDestination(download, name, site); });
        return TRUE;
    }

    // The page's web process died (WebKit or the graphics driver crashed):
    // the page is fetched again instead of leaving the window blank, unless
    // it took its process down moments ago already.
    static void OnWebProcessTerminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason,
                                       CExplorer1* self) {
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const gchar* uri = webkit_web_view_get_uri(web_view);
        const auto now = std::chrono::steady_clock::now();
        if (!uri || !*uri) return;
        if (self->last_crash_reload_ && now - *self->last_crash_reload_ < std::chrono::seconds(30)) return;
        self->last_crash_reload_ = now;
        wxString url = FromUtf8(uri);
        wxWebView* view = self->view_;
        view->CallAfter([view, url] { view->LoadURL(url); });
    }
};

// Cookies being handed to WebKit's cookie manager, one callback each.
struct CExplorer1::CookieCopy {
    CExplorer1* self;
    size_t pending;
    std::function<void()> done;

    static void Added(GObject* manager, GAsyncResult* result, gpointer data) {
        auto* copy = static_cast<CookieCopy*>(data);
        GError* error = nullptr;
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
        bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (--copy->pending > 0) return;
        if (!cancelled && copy->done) copy->done();
        delete copy;
    }
};

CExplorer1::CExplorer1() : cancellable_(g_cancellable_new()) {}

CExplorer1::~CExplorer1() {
    // Pending cookie copies end without calling back.
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable_));
    g_object_unref(cancellable_);
    // Downloads still waiting for a destination end unwritten.
    for (WebKitDownload* download : downloads_) {
        g_signal_handlers_disconnect_by_data(download, this);
        webkit_download_cancel(download);
        g_object_unref(download);
    }
    if (!view_) return;
    if (WebKitWebView* web_view = WebView()) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
        g_signal_handlers_disconnect_by_data(web_view, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(web_view), this);
        g_signal_handlers_disconnect_by_data(content, this);
        webkit_user_content_manager_unregister_script_message_handler(content, kPageHandler);
        if (page_script_) {
            webkit_user_content_manager_remove_script(content, static_cast<WebKitUserScript*>(page_script_));
        }
    }
    if (page_script_) webkit_user_script_unref(static_cast<WebKitUserScript*>(page_script_));
    view_->Unbind(wxEVT_WEBVIEW_NAVIGATING, &CExplorer1::OnNavigating, this);
    view_->Unbind(wxEVT_WEBVIEW_NAVIGATED, &CExplorer1::OnNavigated, this);
}

bool CExplorer1::Create(wxWindow* parent, int id, BrowserEvents* events) {
    events_ = events;
    view_ = wxWebView::New(parent, id, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                           wxWebViewBackendWebKit);
    if (!view_) return false;
    auto* web_view = static_cast<WebKitWebView*>(view_->GetNativeBackend());

    // wx's own "create" handler answers with the same view, which aborts.
    guint create_id = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(web_view, G_SIGNAL_MATCH_ID, create_id, 0, nullptr, nullptr,
                                         nullptr);
    g_signal_connect(web_view, "create", G_CALLBACK(Signals::OnCreate), this);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(Signals::OnLoadFailed), this);
    g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(Signals::OnTlsErrors), this);
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(Signals::OnWebProcessTerminated), this);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(Signals::OnLoadChanged), this);
    // Composited, the page stayed unpainted where the window's menu had lain
    // over it until the pointer came by; drawn in this process, it repaints.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebContext* context = webkit_web_view_get_context(web_view);
    g_signal_connect(context, "download-started", G_CALLBACK(Signals::OnDownloadStarted), this);
    // One handler per context, whichever browser registers it first.
    if (!g_object_get_data(G_OBJECT(context), "tolvane-vnv-scheme")) {
        webkit_web_context_register_uri_scheme(context, kVaultScheme, RefuseVaultLoad, nullptr, nullptr);
        g_object_set_data(G_OBJECT(context), "tolvane-vnv-scheme", GINT_TO_POINTER(1));
    }

    // Registered with WebKit itself: wx's AddScriptMessageHandler also runs a
    // script and waits for its answer, which holds the window back until the
    // web process has started (most of the start-up's time) and brings a
    // JavaScript engine into this process.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
    g_signal_connect(content, kPageMessageSignal, G_CALLBACK(Signals::OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kPageHandler);
    WebKitUserScript* frames = webkit_user_script_new(kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, frames);
    webkit_user_script_unref(frames);
    RenewPageScript();

    view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &CExplorer1::OnNavigating, this);
    view_->Bind(wxEVT_WEBVIEW_NAVIGATED, &CExplorer1::OnNavigated, this);
    return true;
}

void CExplorer1::Navigate2(const std::string& url, const std::string& body, const std::string& user_agent) {
    if (!view_) return;
    last_url_ = url;
    last_body_ = body;
    last_user_agent_ = user_agent;
    view_->SetUserAgent(wxString::FromUTF8(user_agent));
    if (body.empty()) {
        view_->LoadURL(wxString::FromUTF8(url));
    } else {
        view_->SetPage(wxString::FromUTF8(SelfSubmittingPage(url, body)), "");
    }
}

void CExplorer1::CopyCookies(const std::vector<std::string>& set_cookies, const std::string& origin_url,
                             std::function<void()> done) {
    std::vector<SoupCookie*> cookies;
    if (view_) {
        if (SoupURI* origin = soup_uri_new(origin_url.c_str())) {
            for (const std::string& header : set_cookies) {
                if (SoupCookie* cookie = soup_cookie_parse(header.c_str(), origin)) cookies.push_back(cookie);
            }
            soup_uri_free(origin);
        }
    }
    if (cookies.empty()) {
        if (done) done();
        return;
    }
    WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(
        webkit_web_view_get_context(static_cast<WebKitWebView*>(view_->GetNativeBackend())));
    auto* copy = new CookieCopy{this, cookies.size(), std::move(done)};
    for (SoupCookie* cookie : cookies) {
        webkit_cookie_manager_add_cookie(manager, cookie, static_cast<GCancellable*>(cancellable_),
                                         &CookieCopy::Added, copy);
        soup_cookie_free(cookie);
    }
}

bool CExplorer1::IsBusy() const {
    if (!view_) return false;
    return webkit_web_view_is_loading(static_cast<WebKitWebView*>(view_->GetNativeBackend()));
}

void CExplorer1::PrintPage() {
    if (view_) view_->Print();
}

wxString CExplorer1::CurrentUrl() const {
    return view_ ? view_->GetCurrentURL() : wxString();
}

std::string CExplorer1::SelfSubmittingPage(const std::string& url, const std::string& body) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<form id=\"f\" method=\"post\" enctype=\"application/x-www-form-urlencoded\" "
        "accept-charset=\"utf-8\" action=\"" +
        HtmlEscape(url) + "\">";
    std::string_view rest = body;
    while (!rest.empty()) {
        size_t end = rest.find('&');
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (pair.empty()) continue;
        size_t equals = pair.find('=');
        std::string name = UrlFormDecode(pair.substr(0, equals));
        std::string value = equals == std::string_view::npos ? "" : UrlFormDecode(pair.substr(equals + 1));
        page +=
            "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
    }
    page += "</form><script>document.getElementById('f').submit();</script></body></html>";
    return page;
}

void CExplorer1::OnNavigating(wxWebViewEvent& event) {
    // WebKit does not tell here whether the main frame or a frame navigates:
    // a vnv:// link goes on to its scheme handler, which loads nothing, and
    // only the main frame's reaches the sink (from load-failed).
    if (IsVaultUri(event.GetURL().utf8_str())) return;
    if (!events_->OnBeforeNavigate2(event.GetURL())) event.Veto();
}

void CExplorer1::OnNavigated(wxWebViewEvent& event) {
    wxString url = event.GetURL();
    view_->CallAfter([this, url] { events_->OnNavigateComplete2(url); });
}

void CExplorer1::AskDownloadDestination(WebKitDownload* download, const std::string& name,
                                        const std::string& site) {
    // A name is the file's, never a path.
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    wxString title = "Save \"" + wxString::FromUTF8(file) + "\" from " + wxString::FromUTF8(site);
    wxFileDialog dialog(wxGetTopLevelParent(view_), title, wxEmptyString, wxString::FromUTF8(file),
                        wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    const bool save = dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty();
    std::erase(downloads_, download);
    if (save) {
        // The dialog has asked before replacing a file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, dialog.GetPath().utf8_str());
    } else {
        webkit_download_cancel(download);
    }
    g_object_unref(download);
}

WebKitWebView* CExplorer1::WebView() const {
    return view_ ? static_cast<WebKitWebView*>(view_->GetNativeBackend()) : nullptr;
}

void CExplorer1::RenewPageScript() {
    WebKitWebView* web_view = WebView();
    if (!web_view) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view);
    // The document just committed holds the secret written last.
    Platform::WipeSecret(page_secret_);
    page_secret_ = std::move(next_secret_);
    next_secret_ = NewPageSecret();
    if (page_script_) {
        webkit_user_content_manager_remove_script(manager, static_cast<WebKitUserScript*>(page_script_));
        webkit_user_script_unref(static_cast<WebKitUserScript*>(page_script_));
        page_script_ = nullptr;
    }
    if (next_secret_.empty()) return;  // no randomness: no page script, no messages
    std::string source = kPageScript;
    source.replace(source.find("@SECRET@"), 8, next_secret_);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    Platform::WipeSecret(source);
    webkit_user_content_manager_add_script(manager, script);
    page_script_ = script;
}

void CExplorer1::HandleScriptMessage(const std::string& text) {
    // Only the main frame's document knows its secret; a message without it
    // came from a frame (or an older document) and is dropped.
    const std::string& secret = page_secret_;
    if (secret.empty() || text.size() <= secret.size() || text[secret.size()] != ':' ||
        CRYPTO_memcmp(text.data(), secret.data(), secret.size()) != 0)
        return;
    wxString message = wxString::FromUTF8(text.substr(secret.size() + 1));
    wxString url;
    if (message == "close") {
        view_->CallAfter([this] { events_->OnWindowClosing(); });
    } else if (message.StartsWith("open:", &url)) {
        wxString context = CurrentUrl();
        view_->CallAfter([this, context, url] { events_->OnNewWindow3(context, url); });
    }
}
