#include "app/page_rules.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "account/service/url_form.h"

namespace App {

namespace {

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
    // A vnv:// link of this document followed (a click that the page let
    // through): the window is told, the browser loads nothing.
    window.addEventListener('click', function (event) {
        if (event.defaultPrevented) return;
        var node = event.target;
        while (node && !(node.tagName === 'A' || node.tagName === 'AREA')) node = node.parentNode;
        if (!node || typeof node.href !== 'string' || node.href.slice(0, 4).toLowerCase() !== 'vnv:') return;
        event.preventDefault();
        post('link:' + node.href);
    }, false);
})();
)js";

// Run in the main document after a vnv:// navigation that no click of its own
// announced: true when the document holds no frame.
// WebKit names neither the frame that navigates nor the one that asked, so a
// frame's own navigation, or its top.location, looks the same as the main
// document's script; with no frame in the page it can only be the latter.
constexpr char kNoFrames[] = "window.frames.length === 0";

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

// Text placed into the form page: &, <, >, ' and " as entities.
std::string HtmlEscape(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

}  // namespace

std::string PageScript(const std::string& secret) {
    std::string source = kPageScript;
    source.replace(source.find("@SECRET@"), 8, secret);
    return source;
}

const char* FrameScript() {
    return kFrameScript;
}

std::string FrameCheckScript(const std::string& handler, const std::string& number) {
    return "window.webkit.messageHandlers." + handler + ".postMessage('" + number + ":' + (" + kNoFrames + "));";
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
    if (!a || b.empty()) return false;
    SoupURI* first = soup_uri_new(a);
    SoupURI* second = soup_uri_new(b.c_str());
    bool same = first && second && first->host && second->host && first->scheme == second->scheme &&
                soup_uri_host_equal(first, second) && first->port == second->port;
    if (first) soup_uri_free(first);
    if (second) soup_uri_free(second);
    return same;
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
