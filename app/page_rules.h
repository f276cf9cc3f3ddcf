// What the main window's browser puts into pages and reads from them, and the
// address rules it applies, apart from WebKit: the page script that stands
// in for window.open and window.close and tells the service page's vnv://
// links, the frame script, the frame check, the page messages, the page that
// posts a form, and address comparisons.
#pragma once

#include <string>
#include <string_view>

namespace App {

// The page script for one document, with its secret written in. Injected
// in the top frame only; it posts to the "tolvanePage" handler.
std::string PageScript(const std::string& secret);
// Injected in every frame; does nothing in the top one.
const char* FrameScript();
// Posts "<number>:true" to `handler` when the document holds no frame,
// "<number>:false" otherwise.
std::string FrameCheckScript(const std::string& handler, const std::string& number);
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

// The HTML of the page that posts `body` (name=value pairs, form-encoded)
// to `url`; the values are decoded and written as escaped hidden inputs.
std::string SelfSubmittingPage(const std::string& url, const std::string& body);

}  // namespace App
