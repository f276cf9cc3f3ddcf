// What the main window's browser may load, and what it does instead, decided
// from the URL alone so that the rules can be checked without a browser.
#pragma once

#include <string>
#include <string_view>

namespace App {

enum class NavigationVerdict {
    kBlank,      // "about:blank": allowed, nothing else happens
    kVaultLink,  // refused; the link goes to the token client
    kSignOut,    // refused; the user is signed out
    kAllow,      // allowed: page-load progress starts, idle time restarts
};

// Exact, case-sensitive comparisons, in this order: "about:blank"; a URL
// beginning "vnv://"; a URL ending with the service domain and "/" (a site
// root of the service); a URL ending with the sign-in host and
// "/SignIn/index.html". An empty host or domain (a missing setting) matches
// nothing, so that it cannot turn every URL ending in "/" into a sign-out.
NavigationVerdict ClassifyNavigation(std::wstring_view url, std::wstring_view service_domain,
                                     std::wstring_view signin_host);

enum class PopupVerdict {
    kOpenExternally,  // a live session: the system's browser
    kIgnore,          // not an http(s) address: opened nowhere
    kInPlace,         // shown inside the main window with Done and Print Page
};

// A requested new window. Live sessions ("/LiveSession.php?t=") are handed to
// the desktop only as http or https URLs. Other pop-ups show in place only as
// http or https pages (scheme in any case) or "about:blank"; any other
// address is ignored.
PopupVerdict ClassifyPopup(std::wstring_view url);

// The browser's user agent, with the program's version.
std::string BrowserUserAgent();

// The page the browser form-posts every sign-in to.
std::string SignInPostUrl(std::string_view signin_host);

}  // namespace App
