/*
 * Sorts addresses by comparing their text, without parsing them, and builds two strings for the
 * browser. One classifier judges a load in the window, the other a request for a new window; both
 * only return a verdict and leave acting on it to the caller.
 */
#include "app/navigation_rules.h"

#include "app/app_version.h"

namespace App {

namespace {

bool EndsWith(std::wstring_view text, std::wstring_view first, std::wstring_view second) {
    // Keeps the unsigned subtraction below from wrapping. With "a.test" and "/", the last seven
    // characters are taken and compared as six and one, so no joined string is built.
    if (text.size() < first.size() + second.size()) return false;
    std::wstring_view tail = text.substr(text.size() - first.size() - second.size());
    return tail.substr(0, first.size()) == first && tail.substr(first.size()) == second;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    // A text shorter than the prefix needs no length check: substr stops at its end and the
    // comparison fails.
    return text.substr(0, prefix.size()) == prefix;
}

// The scheme part of URLs compares ignoring ASCII case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        // Only the text is lowered, so callers must pass the prefix in lower case.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

NavigationVerdict ClassifyNavigation(std::wstring_view url, std::wstring_view service_domain,
                                     std::wstring_view signin_host) {
    if (url == L"about:blank") return NavigationVerdict::kBlank;
    if (StartsWith(url, L"vnv://")) return NavigationVerdict::kVaultLink;
    if (!service_domain.empty() && EndsWith(url, service_domain, L"/")) return NavigationVerdict::kSignOut;
    if (!signin_host.empty() && EndsWith(url, signin_host, L"/SignIn/index.html")) {
        return NavigationVerdict::kSignOut;
    }
    return NavigationVerdict::kAllow;
}

PopupVerdict ClassifyPopup(std::wstring_view url) {
    const bool web = StartsWithNoCase(url, L"https://") || StartsWithNoCase(url, L"http://");
    // Tested before the general rule, because a live session is also a web page and would
    // otherwise be shown in place.
    if (url.find(L"/LiveSession.php?t=") != std::wstring_view::npos) {
        return StartsWith(url, L"https://") || StartsWith(url, L"http://") ? PopupVerdict::kOpenExternally
                                                                           : PopupVerdict::kIgnore;
    }
    // Anything but a web page (script, local files, data, links for the token
    // client) would run or show in the service page's place.
    return web || url == L"about:blank" ? PopupVerdict::kInPlace : PopupVerdict::kIgnore;
}

std::string BrowserUserAgent() {
    return "Mozilla/5.0 (Windows NT 6.2; WOW64; Trident/7.0; rv:11.0) like Gecko Win32_Tolvane_v" +
           std::to_string(kAppVersion) + " extLiveSess";
}

std::string SignInPostUrl(std::string_view signin_host) {
    return "https://" + std::string(signin_host) + "/Lib_PHP/login.php";
}

}  // namespace App
