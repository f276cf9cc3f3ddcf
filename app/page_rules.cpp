#include "app/page_rules.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <optional>

#include "account/service/url_form.h"

namespace App {

namespace {

// Run in the top frame of every page before its own scripts, never in a
// frame. A page's request for a new window is shown in its place:
// window.open, document.open with a window's three arguments and links that
// target another window post "open:" and the absolute URL instead, and the
// page carries on as if a pop-up blocker had refused. window.close posts
// "close". The handler is reachable from every frame, so each message starts
// with the document's own secret (written in for @SECRET@), kept in this
// closure where no other page can read it.
constexpr char kPageScript[] = R"js(
(function () {
    var secret = '@SECRET@';
    var handler = window.webkit.messageHandlers.tolvanePage;
    var send = handler.postMessage;
    var apply = Reflect.apply;
    var post = function (message) { apply(send, handler, [secret + ':' + message]); };
    var open = function (url) {
        var target = (url === undefined || url === null || url === '') ? 'about:blank' : String(url);
        try { target = new URL(target, document.baseURI).href; } catch (e) {}
        post('open:' + target);
        return null;
    };
    window.open = open;
    var documentOpen = document.open;
    document.open = function () {
        if (arguments.length >= 3) return open(arguments[0]);
        return apply(documentOpen, document, arguments);
    };
    window.close = function () { post('close'); };
    // The link clicked, also inside an open shadow tree.
    var linkOf = function (event) {
        var path = event.composedPath();
        for (var i = 0; i < path.length; i++) {
            if (path[i].tagName === 'A' || path[i].tagName === 'AREA') return path[i];
        }
        return null;
    };
    document.addEventListener('click', function (event) {
        var node = linkOf(event);
        if (!node || !node.target || /^_(self|top|parent)$/i.test(node.target) || !node.href) return;
        event.preventDefault();
        post('open:' + node.href);
    }, true);
    // A vnv:// link of this document followed (a click that the page let
    // through): the window is told, the browser loads nothing.
    window.addEventListener('click', function (event) {
        if (event.defaultPrevented) return;
        var node = linkOf(event);
        if (!node || typeof node.href !== 'string' || node.href.slice(0, 4).toLowerCase() !== 'vnv:') return;
        event.preventDefault();
        post('link:' + node.href);
    }, false);
})();
)js";

// Run in every frame of every page before its own scripts. No page gets a
// second window, so the requests a script sees are refused quietly before
// they reach WebKit: window.open, document.open with a window's three
// arguments, links and forms that target another window (by their own
// target or the page's base). In the top frame the page script, run
// after this one, shows what the page itself asks for in its place.
constexpr char kWindowGuardScript[] = R"js(
(function () {
    var apply = Reflect.apply;
    var elsewhere = function (target) { return !!target && !/^_(self|top|parent)$/i.test(target); };
    var baseTarget = function () {
        var base = document.querySelector('base[target]');
        return base ? base.target : '';
    };
    window.open = function () { return null; };
    var documentOpen = document.open;
    document.open = function () {
        if (arguments.length >= 3) return null;
        return apply(documentOpen, document, arguments);
    };
    window.addEventListener('click', function (event) {
        var path = event.composedPath();
        for (var i = 0; i < path.length; i++) {
            var node = path[i];
            if ((node.tagName === 'A' || node.tagName === 'AREA') && elsewhere(node.target || baseTarget())) {
                event.preventDefault();
                return;
            }
        }
    }, true);
    var formTarget = function (form, submitter) {
        return (submitter && submitter.formTarget) || form.target || baseTarget();
    };
    window.addEventListener('submit', function (event) {
        if (elsewhere(formTarget(event.target, event.submitter))) event.preventDefault();
    }, true);
    var submit = HTMLFormElement.prototype.submit;
    HTMLFormElement.prototype.submit = function () {
        if (elsewhere(formTarget(this, null))) return;
        return apply(submit, this, []);
    };
})();
)js";

// Run, in a script world of its own, in every frame of every page as soon
// as its document starts, before any script of the frame's: tells the
// browser that the main document holds a frame (nothing in the top frame).
constexpr char kFrameReportScript[] =
    "if (window !== window.top) window.webkit.messageHandlers.@HANDLER@.postMessage('');";

// The web origin of an http(s) address: lower-case scheme and host, and the
// port (the scheme's own when none is written).
struct WebOrigin {
    std::string scheme;
    std::string host;
    int port = -1;
    bool operator==(const WebOrigin&) const = default;
};

// The port an http(s) address has when it names none.
int SchemePort(const std::string& scheme) {
    return scheme == "https" ? 443 : 80;
}

std::string Lower(const char* text) {
    gchar* lower = g_ascii_strdown(text, -1);
    std::string out = lower;
    g_free(lower);
    return out;
}

std::optional<WebOrigin> OriginOf(const char* uri) {
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    WebOrigin origin{scheme ? Lower(scheme) : "", host ? Lower(host) : "", g_uri_get_port(parsed)};
    g_uri_unref(parsed);
    if (origin.host.empty() || (origin.scheme != "http" && origin.scheme != "https")) return {};
    if (origin.port < 0) origin.port = SchemePort(origin.scheme);
    return origin;
}

// A deployment's "host" or "host:port" as the https origin it names.
std::optional<WebOrigin> SettingOrigin(std::string_view setting) {
    if (setting.empty() || setting.find_first_of("/?#@ ") != std::string_view::npos) return {};
    return OriginOf(("https://" + std::string(setting) + "/").c_str());
}

// Text placed into the form page: &, <, >, ' and " as entities.
std::string HtmlEscape(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// `source` with `value` written in for its one `placeholder`.
std::string WithValue(const char* source, std::string_view placeholder, const std::string& value) {
    std::string text = source;
    text.replace(text.find(placeholder), placeholder.size(), value);
    return text;
}

}  // namespace

std::string PageScript(const std::string& secret) {
    return WithValue(kPageScript, "@SECRET@", secret);
}

const char* WindowGuardScript() {
    return kWindowGuardScript;
}

std::string FrameReportScript(const std::string& handler) {
    return WithValue(kFrameReportScript, "@HANDLER@", handler);
}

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

bool IsVaultUri(const char* uri) {
    return uri && g_ascii_strncasecmp(uri, "vnv://", 6) == 0;
}


PageMessage ReadPageMessage(std::string_view text, std::string_view secret) {
    PageMessage message;
    if (secret.empty() || text.size() <= secret.size() || text[secret.size()] != ':' ||
        CRYPTO_memcmp(text.data(), secret.data(), secret.size()) != 0)
        return message;
    std::string_view rest = text.substr(secret.size() + 1);
    auto starts = [&rest](std::string_view prefix) { return rest.substr(0, prefix.size()) == prefix; };
    if (rest == "close") {
        message.kind = PageMessage::kClose;
    } else if (starts("link:") && IsVaultUri(std::string(rest.substr(5)).c_str())) {
        message.kind = PageMessage::kLink;
        message.url = rest.substr(5);
    } else if (starts("open:")) {
        message.kind = PageMessage::kOpen;
        message.url = rest.substr(5);
    }
    return message;
}

std::string UriHost(const char* uri) {
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    const char* host = g_uri_get_host(parsed);
    std::string out = host ? host : "";
    g_uri_unref(parsed);
    return out;
}

std::string NormalUri(const std::string& uri) {
    if (uri == "about:blank") return uri;
    SoupURI* parsed = soup_uri_new(uri.c_str());
    if (!parsed) return {};
    char* text = soup_uri_to_string(parsed, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    soup_uri_free(parsed);
    return out;
}

bool SameOrigin(const char* a, const std::string& b) {
    const std::optional<WebOrigin> first = OriginOf(a);
    const std::optional<WebOrigin> second = OriginOf(b.c_str());
    return first && second && *first == *second;
}

bool IsServiceOrigin(const char* uri, std::string_view signin_host, std::string_view service_domain) {
    const std::optional<WebOrigin> document = OriginOf(uri);
    if (!document || document->scheme != "https") return false;
    const std::optional<WebOrigin> signin = SettingOrigin(signin_host);
    if (signin && *signin == *document) return true;
    const std::optional<WebOrigin> domain = SettingOrigin(service_domain);
    if (!domain || domain->port != document->port) return false;
    const std::string& host = document->host;
    return host == domain->host || (host.size() > domain->host.size() + 1 &&
                                    host.compare(host.size() - domain->host.size() - 1, std::string::npos,
                                                 "." + domain->host) == 0);
}

bool FrameMayHaveStarted(const char* referrer, const std::string& shown, bool held_frame) {
    if (referrer && *referrer) return !SameOrigin(referrer, shown);
    return held_frame;
}

std::string DownloadStarter(const char* uri, const char* referrer) {
    std::optional<WebOrigin> starter = OriginOf(referrer);
    if (!starter && uri && g_ascii_strncasecmp(uri, "blob:", 5) == 0) starter = OriginOf(uri + 5);
    if (!starter) return {};
    const bool usual = starter->port == SchemePort(starter->scheme);
    return starter->scheme + "://" + starter->host + (usual ? "" : ":" + std::to_string(starter->port));
}

std::string SelfSubmittingPage(const std::string& url, const std::string& body) {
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

}  // namespace App
