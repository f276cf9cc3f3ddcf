// The browser's URL rules: which pages load, which sign out, which go to the
// token client, and where requested new windows go.
#include "app/navigation_rules.h"

#include <gtest/gtest.h>

#include "app/navigate_errors.h"

namespace {

using App::NavigationVerdict;

TEST(NavigationRules, UrlTable) {
    const std::wstring domain = L"service.test";
    // The sign-in host includes its port, so the page on 8443 signs out while the same path with
    // no port in the address is allowed.
    const std::wstring signin = L"signin.service.test:8443";
    struct Case {
        const char* name;
        const wchar_t* url;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"blank page", L"about:blank", NavigationVerdict::kBlank},
        {"blank with fragment is a page", L"about:blank#top", NavigationVerdict::kAllow},
        {"vault link", L"vnv://vault.test/?session=020102030405", NavigationVerdict::kVaultLink},
        {"vault link scheme is case-sensitive", L"VNV://vault.test/", NavigationVerdict::kAllow},
        {"site root of the service", L"https://www.service.test/", NavigationVerdict::kSignOut},
        {"bare domain root", L"http://service.test/", NavigationVerdict::kSignOut},
        {"page of the service", L"https://www.service.test/class/1", NavigationVerdict::kAllow},
        {"root without slash", L"https://www.service.test", NavigationVerdict::kAllow},
        {"domain in upper case", L"https://WWW.SERVICE.TEST/", NavigationVerdict::kAllow},
        {"sign-in page", L"https://signin.service.test:8443/SignIn/index.html", NavigationVerdict::kSignOut},
        {"sign-in page with query", L"https://signin.service.test:8443/SignIn/index.html?a=1",
         NavigationVerdict::kAllow},
        {"sign-in page of another port", L"https://signin.service.test/SignIn/index.html",
         NavigationVerdict::kAllow},
        {"other site", L"https://example.org/", NavigationVerdict::kAllow},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // name tells which one failed.
        EXPECT_EQ(App::ClassifyNavigation(c.url, domain, signin), c.verdict) << c.name;
    }
}

TEST(NavigationRules, MissingSettingsMatchNothing) {
    EXPECT_EQ(App::ClassifyNavigation(L"https://example.org/", L"", L""), NavigationVerdict::kAllow);
    EXPECT_EQ(App::ClassifyNavigation(L"https://x/SignIn/index.html", L"", L""), NavigationVerdict::kAllow);
    EXPECT_EQ(App::ClassifyNavigation(L"vnv://h/", L"", L""), NavigationVerdict::kVaultLink);
}

TEST(NavigationRules, PopupTable) {
    struct Case {
        const wchar_t* url;
        App::PopupVerdict verdict;
    };
    const Case cases[] = {
        {L"https://live.service.test/LiveSession.php?t=abc", App::PopupVerdict::kOpenExternally},
        {L"http://live.service.test/x/LiveSession.php?t=", App::PopupVerdict::kOpenExternally},
        {L"file:///tmp/LiveSession.php?t=1", App::PopupVerdict::kIgnore},
        {L"javascript:x('/LiveSession.php?t=1')", App::PopupVerdict::kIgnore},
        {L"https://live.service.test/LiveSession.php?x=1", App::PopupVerdict::kInPlace},
        {L"https://www.service.test/print.html", App::PopupVerdict::kInPlace},
        {L"http://www.service.test/print.html", App::PopupVerdict::kInPlace},
        {L"HTTPS://www.service.test/print.html", App::PopupVerdict::kInPlace},
        {L"about:blank", App::PopupVerdict::kInPlace},
        {L"javascript:alert(document.cookie)", App::PopupVerdict::kIgnore},
        {L"JavaScript:alert(1)", App::PopupVerdict::kIgnore},
        {L" https://www.service.test/", App::PopupVerdict::kIgnore},
        {L"file:///etc/passwd", App::PopupVerdict::kIgnore},
        {L"data:text/html,<script>alert(1)</script>", App::PopupVerdict::kIgnore},
        {L"vnv://vault.test/1234567890a?session=020000000007", App::PopupVerdict::kIgnore},
        {L"about:srcdoc", App::PopupVerdict::kIgnore},
        {L"blob:https://www.service.test/1", App::PopupVerdict::kIgnore},
        {L"https:/www.service.test/", App::PopupVerdict::kIgnore},
        {L"", App::PopupVerdict::kIgnore},
    };
    for (const Case& c : cases) {
        // gtest prints the address as a narrow string, so each wide character is cut down to a
        // char. That keeps the text intact only while the rows are plain ASCII.
        EXPECT_EQ(App::ClassifyPopup(c.url), c.verdict) << std::string(c.url, c.url + wcslen(c.url));
    }
}

// The user agent is compared whole, so a change to any part of it, the version number included,
// has to be made here as well.
TEST(NavigationRules, UserAgentCarriesTheVersion) {
    EXPECT_EQ(App::BrowserUserAgent(),
              "Mozilla/5.0 (Windows NT 6.2; WOW64; Trident/7.0; rv:11.0) like Gecko Win32_Tolvane_v18 "
              "extLiveSess");
    // The host's own port stays in the address, between the https scheme and the fixed path.
    EXPECT_EQ(App::SignInPostUrl("signin.test:444"), "https://signin.test:444/Lib_PHP/login.php");
}

// The status depends on the error domain and the code together. The soup domain is accepted with
// underscores or hyphens, and its code 2 gives not found, 4 cannot connect and 7 the general
// failure. The TLS row gives the certificate status, and the two WebKit domains end in the general
// failure.
TEST(NavigateErrors, WebKitErrorsMapToTheWindowsStatuses) {
    struct Case {
        const char* domain;
        int code;
        uint32_t status;
    };
    const Case cases[] = {
        {"soup_http_error_quark", 2, App::kStatusResourceNotFound},
        {"soup-http-error-quark", 4, App::kStatusCannotConnect},
        {"soup_http_error_quark", 7, App::kStatusOtherFailure},
        {"g-tls-error-quark", 3, App::kStatusInvalidCertificate},
        {"webkit-network-error-quark", 302, App::kStatusOtherFailure},
        {"WebKitPolicyError", 102, App::kStatusOtherFailure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::NavigateErrorStatus(c.domain, c.code), c.status) << c.domain << " " << c.code;
    }
}

TEST(NavigateErrors, ActionTable) {
    using App::NavigateErrorAction;
    struct Case {
        const wchar_t* url;
        uint32_t status;
        NavigateErrorAction action;
    };
    const Case cases[] = {
        {L"about:blank", App::kStatusResourceNotFound, NavigateErrorAction::kNothing},
        {L"about:blank", App::kStatusInvalidCertificate, NavigateErrorAction::kNothing},
        {L"https://a.test/", App::kStatusCannotConnect, NavigateErrorAction::kConnectFailed},
        {L"https://a.test/", App::kStatusResourceNotFound, NavigateErrorAction::kConnectFailed},
        {L"https://a.test/", App::kStatusInvalidCertificate, NavigateErrorAction::kSilentSignOut},
        {L"https://a.test/", App::kStatusOtherFailure, NavigateErrorAction::kNothing},
    };
    for (const Case& c : cases) {
        // A failing row shows its status in hex.
        EXPECT_EQ(App::ClassifyNavigateError(c.url, c.status), c.action) << std::hex << c.status;
    }
}

}  // namespace
