// What the main window's browser puts into pages and reads from them, and the
// address rules it applies, apart from WebKit: the page script that stands
// in for window.open and window.close and tells the service page's vnv://
// links, the frame reporter, the page messages, the page that posts a form,
// and the address and origin rules.
#pragma once

#include <string>
#include <string_view>

namespace App {

// The page script for one document, with its secret written in. Injected
// in the top frame only; it posts to the "tolvanePage" handler.
std::string PageScript(const std::string& secret);
// Injected in every frame, before the page script: refuses a page's every
// request for a new window.
const char* WindowGuardScript();
// Injected, in a world of its own, in every frame at document start: posts
// to `handler` (of that world) when the document is not the top one.
std::string FrameReportScript(const std::string& handler);
// 128 random bits as hex; "" when no randomness is to be had.
std::string NewPageSecret();

// A page message: what a document that knows `secret` asked for.
struct PageMessage {
    enum Kind { kNone, kClose, kOpen, kLink } kind = kNone;
    std::string url;  // kOpen: the new window's; kLink: a vnv:// address
};
// kNone for a message without the secret (a frame's, an older document's)
// or one of no known kind.
PageMessage ReadPageMessage(std::string_view text, std::string_view secret);

// A token client's link: "vnv://" in any case.
bool IsVaultUri(const char* uri);
// The host name of a URL, or "" when it has none.
std::string UriHost(const char* uri);
// `uri` as WebKit writes it ("https://h" gets its "/"), or "" when it is no URI.
std::string NormalUri(const std::string& uri);
// Both addresses are of one web origin (scheme, host and port).
bool SameOrigin(const char* a, const std::string& b);

// A document at `uri` is the service's own page: an https page of the
// sign-in server (`signin_host`, "host" or "host:port", 443 without a port)
// or of a host under the service's domain (`service_domain`, the domain or
// "domain:port"). Only its origin counts, never how it was reached; an empty
// setting matches nothing.
bool IsServiceOrigin(const char* uri, std::string_view signin_host, std::string_view service_domain);

// A main-frame navigation or a download whose request names `referrer`
// (null for none), while the shown document is `shown` and has (or has had)
// frames when `held_frame`: a frame may have started it. A referrer of another
// origin than the shown page's is a frame's; without one, only a page that
// never held a frame surely moved itself.
bool FrameMayHaveStarted(const char* referrer, const std::string& shown, bool held_frame);

// The web origin ("scheme://host[:port]") of the document that started a
// download of `uri` whose request names `referrer`: the referrer's, or a
// blob's creator's; "" when neither tells (data:, no referrer).
std::string DownloadStarter(const char* uri, const char* referrer);

// The HTML of the page that posts `body` (name=value pairs, form-encoded)
// to `url`; the values are decoded and written as escaped hidden inputs.
std::string SelfSubmittingPage(const std::string& url, const std::string& body);

}  // namespace App
