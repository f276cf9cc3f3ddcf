#include "app/explorer.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <string_view>

#include "account/url_form.h"
#include "app/app_settings.h"
#include "app/navigate_errors.h"

namespace {

// The script message handler that the page script posts to.
constexpr char kPageHandler[] = "tolvanePage";
// Run in every page before its own scripts. WebKit 2.50 here aborts inside
// its new-window path, before "create" is emitted, so a page's request for a
// new window never reaches it: window.open and links that target another
// window post "open:" and the absolute URL instead, and the page carries on
// as if a pop-up blocker had refused. window.close posts "close".
constexpr char kPageScript[] = R"js(
(function () {
    var post = function (message) { window.webkit.messageHandlers.tolvanePage.postMessage(message); };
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
    if (!view_) return;
    if (auto* web_view = static_cast<WebKitWebView*>(view_->GetNativeBackend())) {
        g_signal_handlers_disconnect_by_data(web_view, this);
    }
    view_->Unbind(wxEVT_WEBVIEW_NAVIGATING, &CExplorer1::OnNavigating, this);
    view_->Unbind(wxEVT_WEBVIEW_NAVIGATED, &CExplorer1::OnNavigated, this);
    view_->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CExplorer1::OnScriptMessage, this);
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

    view_->AddScriptMessageHandler(kPageHandler);
    view_->AddUserScript(kPageScript);

    view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &CExplorer1::OnNavigating, this);
    view_->Bind(wxEVT_WEBVIEW_NAVIGATED, &CExplorer1::OnNavigated, this);
    view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CExplorer1::OnScriptMessage, this);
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
    if (!events_->OnBeforeNavigate2(event.GetURL())) event.Veto();
}

void CExplorer1::OnNavigated(wxWebViewEvent& event) {
    wxString url = event.GetURL();
    view_->CallAfter([this, url] { events_->OnNavigateComplete2(url); });
}

void CExplorer1::OnScriptMessage(wxWebViewEvent& event) {
    wxString message = event.GetString();
    wxString url;
    if (message == "close") {
        view_->CallAfter([this] { events_->OnWindowClosing(); });
    } else if (message.StartsWith("open:", &url)) {
        wxString context = CurrentUrl();
        view_->CallAfter([this, context, url] { events_->OnNewWindow3(context, url); });
    }
}
