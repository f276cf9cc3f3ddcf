#include "app/explorer.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <wx/filedlg.h>
#include <wx/webview.h>

#include <algorithm>
#include <string_view>

#include "app/app_settings.h"
#include "app/navigate_errors.h"
#include "app/page_rules.h"
#include "platform/secure_memory.h"

namespace {

using App::IsVaultUri;
using App::NormalUri;
using App::UriHost;

// The script message handlers: the page script's, and the frame reporter's,
// which is registered in the reporter's own world, where no page script can
// reach it or replace what it uses.
constexpr char kPageHandler[] = "tolvanePage";
constexpr char kFrameHandler[] = "tolvaneFrame";
constexpr char kFrameWorld[] = "tolvane-frames";
constexpr char kPageMessageSignal[] = "script-message-received::tolvanePage";
constexpr char kFrameMessageSignal[] = "script-message-received::tolvaneFrame";

// How long a click of the user's lets a frame start a download or print.
constexpr auto kClickCounts = std::chrono::seconds(2);

// The scheme of the token client's links: never loaded by WebKit itself.
constexpr char kVaultScheme[] = "vnv";

// No vnv:// navigation of any frame is let through its policy decision; a
// load that comes this way all the same (an iframe's src) ends here, unloaded.
void RefuseVaultLoad(WebKitURISchemeRequest* request, gpointer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "vnv:// links are not loaded");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Every handler of `signal` on `instance`, one by one: before GLib 2.78,
// g_signal_handlers_disconnect_matched disconnects nothing when asked by the
// signal alone.
void DisconnectAll(gpointer instance, const char* signal) {
    const guint id = g_signal_lookup(signal, G_OBJECT_TYPE(instance));
    while (const gulong handler = g_signal_handler_find(instance, G_SIGNAL_MATCH_ID, id, 0, nullptr, nullptr, nullptr)) {
        g_signal_handler_disconnect(instance, handler);
    }
}

wxString FromUtf8(const char* text) {
    return text ? wxString::FromUTF8(text) : wxString();
}

// The Referer a request names; null for none (or no request).
const char* RefererOf(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    return headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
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
    // Any frame of any page may ask for a window: none is made (no view is
    // an answer WebKit takes for every kind of request). Only the service's
    // page, while it never held a frame, can have asked; its own requests
    // come as page messages anyway.
    static GtkWidget* OnCreate(WebKitWebView* web_view, WebKitNavigationAction* action, CExplorer1* self) {
        if (!self->ServicePageWithoutFrames()) return nullptr;
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        wxString url = FromUtf8(request ? webkit_uri_request_get_uri(request) : nullptr);
        wxString context = FromUtf8(webkit_web_view_get_uri(web_view));
        self->view_->CallAfter([self, context, url] { self->events_->OnNewWindow3(context, url); });
        return nullptr;
    }

    // Every vnv:// navigation of any frame is refused here. None is handed
    // on from a redirect: only the service page's own navigation may be, and
    // only while it never held a frame (a frame's top.location or
    // target=_top looks the same here). Its links followed come as page
    // messages. A request for a new window goes on to "create".
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   CExplorer1* self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!IsVaultUri(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        if (!webkit_navigation_action_is_redirect(action) && self->ServicePageWithoutFrames()) {
            std::string link = uri;
            const unsigned document = self->documents_;
            self->view_->CallAfter([self, link, document] {
                if (document == self->documents_) self->events_->OnBeforeNavigate2(FromUtf8(link.c_str()), false);
            });
        }
        return TRUE;
    }

    // A frame's first script ran: the main document holds a frame. Marked
    // at once, before any navigation the frame asks for reaches its policy
    // decision (both come the same way from the page's process, in order).
    static void OnFrameReport(WebKitUserContentManager*, WebKitJavascriptResult*, CExplorer1* self) {
        self->document_held_frame_ = true;
    }

    // A main-frame navigation starts (its first request; a frame's loads
    // and the main frame's later resources are not this one). The window's
    // rules apply to it. Its referrer tells whether a frame may have asked:
    // a frame's navigation of the main window names the frame's.
    static void OnResourceLoadStarted(WebKitWebView* web_view, WebKitWebResource* resource,
                                      WebKitURIRequest* request, CExplorer1* self) {
        if (resource != webkit_web_view_get_main_resource(web_view) || !request) return;
        const char* uri = webkit_uri_request_get_uri(request);
        if (!uri || IsVaultUri(uri)) return;
        self->load_by_frame_ =
            !self->TakeProgramLoad(uri) &&
            App::FrameMayHaveStarted(RefererOf(request), self->document_uri_, self->document_held_frame_);
        if (!self->events_->OnBeforeNavigate2(FromUtf8(uri), self->load_by_frame_)) {
            webkit_web_view_stop_loading(web_view);
        }
    }

    static gboolean OnButtonPress(GtkWidget*, GdkEvent*, CExplorer1* self) {
        self->last_click_ = std::chrono::steady_clock::now();
        return FALSE;
    }

    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, CExplorer1* self) {
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_space) {
            self->last_click_ = std::chrono::steady_clock::now();
        }
        return FALSE;
    }

    // A page's print(): the print dialog, one at a time, shown from the
    // event loop; on a page that holds a frame (which may be the one that
    // asks) only right after the user's click.
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation* operation, CExplorer1* self) {
        if (self->printing_ || (self->document_held_frame_ && !self->TakeUserClick())) return TRUE;
        self->printing_ = true;
        g_object_ref(operation);
        self->view_->CallAfter([self, operation] {
            webkit_print_operation_run_dialog(operation, GTK_WINDOW(gtk_widget_get_toplevel(
                                                             GTK_WIDGET(self->WebView()))));
            g_object_unref(operation);
            self->printing_ = false;
        });
        return TRUE;
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 CExplorer1* self) {
        // A vnv:// load refused (a redirect to one): the page stays and shows
        // no error; the link goes nowhere.
        if (IsVaultUri(uri)) return TRUE;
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
                self->ExpectProgramLoad(failed);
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

    // A new document in the main frame: it is the service's page only by
    // its origin; it holds no frame yet. It was given the secret of the page
    // script added last, which counts only for the service's page; the next
    // document gets a new one.
    static void OnLoadChanged(WebKitWebView* web_view, WebKitLoadEvent event, CExplorer1* self) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        const char* uri = webkit_web_view_get_uri(web_view);
        if (uri) self->TakeProgramLoad(uri);  // a page without a request of its own
        self->document_uri_ = uri ? uri : "";
        self->document_trusted_ = App::IsServiceOrigin(uri, App::SignInHost(), App::ServiceDomain());
        self->document_held_frame_ = false;
        const bool by_frame = self->load_by_frame_;
        self->load_by_frame_ = false;
        ++self->documents_;
        self->RenewPageScript();
        const wxString url = FromUtf8(uri);
        self->view_->CallAfter([self, url, by_frame] { self->events_->OnNavigateComplete2(url, by_frame); });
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
        // One save dialog at a time: a download that comes while one is
        // asked for ends unwritten (no destination was set).
        if (self->asking_) {
            self->view_->CallAfter([self, download] { self->EndDownload(download); });
            return TRUE;
        }
        // The document that started it: its referrer or a blob's creator
        // tells; without either, the shown one when it never held a frame.
        // One of another origin is a frame's, also of a document no longer
        // shown (a frame's download may end up here after the page left).
        WebKitURIRequest* request = webkit_download_get_request(download);
        const std::string starter =
            App::DownloadStarter(request ? webkit_uri_request_get_uri(request) : nullptr, RefererOf(request));
        const bool own = !App::FrameMayHaveStarted(starter.empty() ? nullptr : starter.c_str(), self->document_uri_,
                                                   self->document_held_frame_);
        // A frame's download asks only right after the user's click.
        if (!own && !self->TakeUserClick()) {
            self->view_->CallAfter([self, download] { self->EndDownload(download); });
            return TRUE;
        }
        self->asking_ = true;
        std::string site = UriHost(own ? self->document_uri_.c_str() : starter.c_str());
        if (site.empty()) site = "an unknown page";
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
        // Fetched again as the program's load: its trust is its origin's.
        g_message("the page's web process ended (reason %d): the page is fetched again", static_cast<int>(reason));
        self->last_crash_reload_ = now;
        std::string url = uri;
        self->view_->CallAfter([self, url] {
            self->ExpectProgramLoad(url);
            self->view_->LoadURL(wxString::FromUTF8(url));
        });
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
        webkit_user_content_manager_unregister_script_message_handler_in_world(content, kFrameHandler, kFrameWorld);
        if (page_script_) {
            webkit_user_content_manager_remove_script(content, static_cast<WebKitUserScript*>(page_script_));
        }
    }
    if (page_script_) webkit_user_script_unref(static_cast<WebKitUserScript*>(page_script_));
}

bool CExplorer1::Create(wxWindow* parent, int id, BrowserEvents* events) {
    events_ = events;
    view_ = wxWebView::New(parent, id, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                           wxWebViewBackendWebKit);
    if (!view_) return false;
    auto* web_view = static_cast<WebKitWebView*>(view_->GetNativeBackend());

    // wx's own "create" handler answers with the asking view itself, not one
    // made for the request, and WebKit then aborts on the window features
    // it finds missing there.
    DisconnectAll(web_view, "create");
    g_signal_connect(web_view, "create", G_CALLBACK(Signals::OnCreate), this);
    // wx's decisions: it answers a new window itself, and the window's rules
    // need none of its navigation events.
    DisconnectAll(web_view, "decide-policy");
    g_signal_connect(web_view, "load-failed", G_CALLBACK(Signals::OnLoadFailed), this);
    g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(Signals::OnTlsErrors), this);
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(Signals::OnWebProcessTerminated), this);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(Signals::OnLoadChanged), this);
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(Signals::OnDecidePolicy), this);
    g_signal_connect(web_view, "print", G_CALLBACK(Signals::OnPrint), this);
    g_signal_connect(web_view, "button-press-event", G_CALLBACK(Signals::OnButtonPress), this);
    g_signal_connect(web_view, "key-press-event", G_CALLBACK(Signals::OnKeyPress), this);
    g_signal_connect(web_view, "resource-load-started", G_CALLBACK(Signals::OnResourceLoadStarted), this);
    // Composited, the page stayed unpainted where the window's menu had lain
    // over it until the pointer came by; drawn in this process, it repaints.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A page brought back from the cache would keep the frames it held
    // without their telling again, and the secret of its first life.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(web_view), FALSE);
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
    g_signal_connect(content, kFrameMessageSignal, G_CALLBACK(Signals::OnFrameReport), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, kFrameHandler, kFrameWorld);
    WebKitUserScript* frames = webkit_user_script_new_for_world(
        App::FrameReportScript(kFrameHandler).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFrameWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, frames);
    webkit_user_script_unref(frames);
    WebKitUserScript* guard = webkit_user_script_new(App::WindowGuardScript(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, guard);
    webkit_user_script_unref(guard);
    RenewPageScript();
    return true;
}

void CExplorer1::Navigate2(const std::string& url, const std::string& body, const std::string& user_agent) {
    if (!view_) return;
    last_url_ = url;
    last_body_ = body;
    last_user_agent_ = user_agent;
    view_->SetUserAgent(wxString::FromUTF8(user_agent));
    ExpectProgramLoad(url);
    if (body.empty()) {
        view_->LoadURL(wxString::FromUTF8(url));
    } else {
        ExpectProgramLoad("about:blank");  // the page that posts the form
        view_->SetPage(wxString::FromUTF8(App::SelfSubmittingPage(url, body)), "");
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

void CExplorer1::AskDownloadDestination(WebKitDownload* download, const std::string& name,
                                        const std::string& site) {
    // A name is the file's, never a path.
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    wxString title = "Save \"" + wxString::FromUTF8(file) + "\" from " + wxString::FromUTF8(site);
    wxFileDialog dialog(wxGetTopLevelParent(view_), title, wxEmptyString, wxString::FromUTF8(file),
                        wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    const bool save = dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty();
    asking_ = false;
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

bool CExplorer1::TakeUserClick() {
    const bool recent = last_click_ && std::chrono::steady_clock::now() - *last_click_ < kClickCounts;
    last_click_.reset();
    return recent;
}

void CExplorer1::EndDownload(WebKitDownload* download) {
    std::erase(downloads_, download);
    webkit_download_cancel(download);
    g_object_unref(download);
}

void CExplorer1::ExpectProgramLoad(const std::string& url) {
    std::string normal = NormalUri(url);
    if (normal.empty()) return;
    programLoads_.push_back(normal);
    // Loads the browser gave up before they started are forgotten in time.
    if (programLoads_.size() > 4) programLoads_.erase(programLoads_.begin());
}

bool CExplorer1::TakeProgramLoad(const char* uri) {
    auto found = std::find(programLoads_.begin(), programLoads_.end(), NormalUri(uri));
    if (found == programLoads_.end()) return false;
    programLoads_.erase(found);
    return true;
}

WebKitWebView* CExplorer1::WebView() const {
    return view_ ? static_cast<WebKitWebView*>(view_->GetNativeBackend()) : nullptr;
}

void CExplorer1::RenewPageScript() {
    WebKitWebView* web_view = WebView();
    if (!web_view) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view);
    // The document just committed holds the secret written last; it counts
    // only for the service's page.
    Platform::WipeSecret(page_secret_);
    page_secret_ = std::move(next_secret_);
    if (!document_trusted_) Platform::WipeSecret(page_secret_);
    next_secret_ = App::NewPageSecret();
    if (page_script_) {
        webkit_user_content_manager_remove_script(manager, static_cast<WebKitUserScript*>(page_script_));
        webkit_user_script_unref(static_cast<WebKitUserScript*>(page_script_));
        page_script_ = nullptr;
    }
    if (next_secret_.empty()) return;  // no randomness: no page script, no messages
    std::string source = App::PageScript(next_secret_);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    Platform::WipeSecret(source);
    webkit_user_content_manager_add_script(manager, script);
    page_script_ = script;
}

void CExplorer1::HandleScriptMessage(const std::string& text) {
    // Only the main frame's document knows its secret, and only the
    // service's page has one that counts; a message without it came from a
    // frame, an older document or a page a frame put there, and is dropped.
    const App::PageMessage message = App::ReadPageMessage(text, page_secret_);
    const wxString url = wxString::FromUTF8(message.url);
    switch (message.kind) {
        case App::PageMessage::kClose:
            view_->CallAfter([this] { events_->OnWindowClosing(); });
            return;
        case App::PageMessage::kLink:
            view_->CallAfter([this, url] { events_->OnBeforeNavigate2(url, false); });
            return;
        case App::PageMessage::kOpen: {
            const wxString context = CurrentUrl();
            view_->CallAfter([this, context, url] { events_->OnNewWindow3(context, url); });
            return;
        }
        case App::PageMessage::kNone:
            return;
    }
}
