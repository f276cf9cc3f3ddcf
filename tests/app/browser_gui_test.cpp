// The browser against the shared HTTPS test server: the user agent, the
// form post, pop-ups in place, pages closing themselves, vnv:// links, and
// load failures.
#include <gtest/gtest.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "account/service/url_form.h"
#include "app/navigation_rules.h"
#include "app/sign_in_panel.h"
#include "testkit/https_test_server.h"
#include "testkit/test_pki.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/window_driving.h"
#include "tests/guikit/guikit.h"

namespace {

using AppTest::PumpUntil;
using Testkit::HttpReply;

std::string Html(const std::string& body) {
    return "<!DOCTYPE html><html><body>" + body + "</body></html>";
}

// A button over the whole page that runs `script` when clicked.
std::string FullPageButton(const std::string& script) {
    return "<button style='position:fixed;left:0;top:0;width:100%;height:100%' onclick=\"" + script +
           "\">open</button>";
}

// A user's click in the middle of the browser: pages open new windows only
// from a user's gesture.
void ClickInBrowser(CTolvaneDlg* window) {
    wxWindow* view = window->browser().GetWindow();
    wxUIActionSimulator sim;
    sim.MouseMove(view->GetScreenRect().GetPosition() + view->GetSize() / 2);
    AppTest::PumpFor(100);
    sim.MouseClick();
    AppTest::PumpFor(100);
}

// Kills, as a crash would, every WebKit web process this test process started
// (directly or through a helper); returns how many.
int KillOwnWebProcesses() {
    auto parentOf = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return pid_t{0};
        return static_cast<pid_t>(std::atoi(text.c_str() + close + 4));  // ") S <ppid>"
    };
    int killed = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream commFile("/proc/" + std::to_string(pid) + "/comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == getpid()) {
                killed += kill(pid, SIGKILL) == 0;
                break;
            }
        }
    }
    closedir(proc);
    return killed;
}

class BrowserTest : public AppTest::MainWindowTest {
protected:
    void SetUp() override {
        AppTest::MainWindowTest::SetUp();
        ASSERT_TRUE(server.StartHttps());
        base = server.BaseUrl();
        // The test server is the sign-in server: its pages are the service's.
        AppTest::SetSetting("app", "signin_host", server.HostPort());
        server.Route("GET", "/page", HttpReply::Text(200, Html("<p id='p'>page</p>"), "text/html"));
    }

    // The paths the browser asked for, in order.
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const Testkit::HttpRequest& r : server.Requests()) paths.push_back(r.path);
        return paths;
    }

    Testkit::HttpsTestServer server;
    std::string base;
};

TEST_F(BrowserTest, PagesLoadWithTheProgramsUserAgentAndTheExtraRoots) {
    // The test authority is trusted only through [tls] trusted_roots: the
    // certificate is allowed for the host and the load repeated.
    ASSERT_TRUE(LoadAndWait(base + "/page"));
    ASSERT_GE(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests().back().Header("User-Agent"), App::BrowserUserAgent());
    EXPECT_TRUE(PumpUntil([&] { return !window->ProgressShown(); }));
}

TEST_F(BrowserTest, CookiesFromAReplyGoWithTheNextPage) {
    bool copied = false;
    window->browser().CopyCookies({"sid=abc123; Path=/; Secure", "other=1; Domain=elsewhere.invalid"}, base,
                                  [&] { copied = true; });
    ASSERT_TRUE(PumpUntil([&] { return copied; }));
    ASSERT_TRUE(LoadAndWait(base + "/page"));
    // The cookie of another domain was not taken.
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "sid=abc123");
}

TEST_F(BrowserTest, FormPostCarriesTheBodyToTheSignInPage) {
    AppTest::SetSetting("app", "signin_host", server.HostPort());
    server.Route("POST", "/Lib_PHP/login.php", HttpReply::Text(200, Html("signed in"), "text/html"));
    std::string body = "TolvaneID=" + UrlFormEncode("kim&co") + "&Password=" + UrlFormEncode("p=+ \xc3\xa9") +
                       "&SchoolID=" + UrlFormEncode("S 1");
    window->NavigateBrowser("https://elsewhere.invalid/ignored", body);
    ASSERT_TRUE(
        PumpUntil([&] { return !server.Requests().empty() && server.Requests().back().method == "POST"; }));
    Testkit::HttpRequest post = server.Requests().back();
    EXPECT_EQ(post.path, "/Lib_PHP/login.php");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.body, body);
}

// With no program for the link, the user is told what could not be opened
// and why, once, over the window; the window stays as it was.
TEST_F(BrowserTest, LiveSessionThatTheDesktopCannotOpenIsToldOnce) {
    std::string live = base + "/LiveSession.php?t=42";
    server.Route("GET", "/opens-live",
                 HttpReply::Text(200, Html(FullPageButton("window.open('" + live + "')")), "text/html"));
    shellResult = Platform::kShellOpenNoHandler;
    Guikit::ScriptMessageBoxes({wxOK});
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(base + "/opens-live"));
    ClickInBrowser(window);
    ASSERT_TRUE(PumpUntil([&] { return !Guikit::ShownMessageBoxes().empty(); }));
    AppTest::PumpFor(200);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Operation Failed");
    EXPECT_EQ(box.message, wxString::FromUTF8("Failed to open " + live +
                                              ". No application is associated with the specified file for "
                                              "this operation."));
    EXPECT_EQ(box.parent, window);
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_EQ(window->ReturnPage(), "");
}

TEST_F(BrowserTest, LiveSessionGoesToTheDesktopOtherPopupsShowInPlace) {
    std::string live = base + "/LiveSession.php?t=42";
    server.Route("GET", "/opens-live",
                 HttpReply::Text(200, Html(FullPageButton("window.open('" + live + "')")), "text/html"));
    server.Route("GET", "/opens-popup",
                 HttpReply::Text(200, Html(FullPageButton("window.open('/popup')")), "text/html"));
    server.Route("GET", "/popup", HttpReply::Text(200, Html("<p>pop-up</p>"), "text/html"));

    PretendSignedIn(true);  // the panel no longer covers the page
    ASSERT_TRUE(LoadAndWait(base + "/opens-live"));
    ClickInBrowser(window);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0], live);
    AppTest::PumpFor(200);
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_EQ(window->ReturnPage(), "");
    EXPECT_EQ(window->browser().GetWindow()->GetPosition().y, 0);

    ASSERT_TRUE(LoadAndWait(base + "/opens-popup"));
    ClickInBrowser(window);
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == base + "/popup"; }));
    EXPECT_TRUE(window->doneButton()->IsShown());
    EXPECT_TRUE(window->printPageButton()->IsShown());
    EXPECT_EQ(window->ReturnPage(), base + "/opens-popup");
    EXPECT_EQ(window->browser().GetWindow()->GetPosition().y, 26);
    EXPECT_EQ(window->browser().GetWindow()->GetSize().y, window->client()->GetClientSize().y - 26);
    AppTest::SavePicture(window, "popup_in_place");

    // Done goes back to the page that opened it, at full height. That page
    // opens its pop-up again when it loads: stop it first.
    server.Route("GET", "/opens-popup", HttpReply::Text(200, Html("<p>opener</p>"), "text/html"));
    Guikit::Click(window->doneButton());
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == base + "/opens-popup"; }));
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_FALSE(window->printPageButton()->IsShown());
    EXPECT_EQ(window->ReturnPage(), "");
    EXPECT_EQ(window->browser().GetWindow()->GetPosition().y, 0);
    EXPECT_EQ(window->browser().GetWindow()->GetSize().y, window->client()->GetClientSize().y);
    EXPECT_TRUE(opened.size() == 1u);
}

TEST_F(BrowserTest, PageClosingItself) {
    server.Route("GET", "/closer", HttpReply::Text(200, Html("<p>closer</p>"), "text/html"));
    server.Route("GET", "/opener", HttpReply::Text(200, Html("<p>opener</p>"), "text/html"));

    // Without a pop-up page: the user is signed out.
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(base + "/closer"));
    window->browser().GetWindow()->RunScriptAsync("window.close();");
    ASSERT_TRUE(PumpUntil([&] { return SignedOutState(); }));
    EXPECT_TRUE(PumpUntil([&] { return LoadedUrl() == "about:blank"; }));

    // A pop-up page closing itself is Done.
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(base + "/opener"));
    window->OpenPopupInPlace(base + "/opener", base + "/closer");
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == base + "/closer" && !window->browser().IsBusy(); }));
    window->browser().GetWindow()->RunScriptAsync("window.close();");
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == base + "/opener"; }));
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_TRUE(window->State().signed_in);
}

TEST_F(BrowserTest, APageWhoseWebProcessDiesIsFetchedAgainOnce) {
    ASSERT_TRUE(LoadAndWait(base + "/page"));
    const auto pageLoads = [&] {
        std::vector<std::string> paths = Paths();
        return std::count(paths.begin(), paths.end(), "/page");
    };
    const auto before = pageLoads();
    ASSERT_GE(KillOwnWebProcesses(), 1);
    ASSERT_TRUE(PumpUntil([&] { return pageLoads() == before + 1; })) << "the page was not fetched again";
    ASSERT_TRUE(PumpUntil([&] { return !window->browser().IsBusy(); }));
    // A page that takes its process down again at once is not fetched in a loop.
    ASSERT_GE(KillOwnWebProcesses(), 1);
    AppTest::PumpFor(1500);
    EXPECT_EQ(pageLoads(), before + 1);
}

// A manager names itself on the root window.
bool WindowManagerRuns() {
    guchar* data = nullptr;
    const bool named = gdk_property_get(gdk_get_default_root_window(),
                                        gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"), GDK_NONE,
                                        0, 1, FALSE, nullptr, nullptr, nullptr, &data);
    g_free(data);
    return named;
}

// Whether the screen shows the page's blue at `at`, whatever window is there.
bool ScreenIsBlueAt(wxPoint at) {
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixel(
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1), &g_object_unref);
    if (!pixel) return false;
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel.get());
    return rgb[2] > 0x80 && rgb[0] < 0x40;
}

// The page is drawn again where the window's menu lay over it, with the
// pointer away from the page (which draws again what it hovers). Under a
// window manager only (the app_gui_window_manager test): without one the
// keyboard goes where the pointer is.
TEST_F(BrowserTest, ThePageRepaintsWhereTheMenuWasOverIt) {
    if (!WindowManagerRuns()) GTEST_SKIP() << "no window manager";
    server.Route("GET", "/blue",
                 HttpReply::Text(200, Html("<style>body{background:#2040a0}</style>"), "text/html"));
    ASSERT_TRUE(LoadAndWait(base + "/blue"));
    PretendSignedIn(false);
    wxWindow* view = window->browser().GetWindow();
    const wxPoint spot = view->GetScreenPosition() + wxPoint(40, 30);
    ASSERT_TRUE(PumpUntil([&] { return ScreenIsBlueAt(spot); })) << "the page was never drawn";

    wxUIActionSimulator sim;
    sim.MouseMove(wxPoint(0, wxGetDisplaySize().y - 1));
    window->Raise();
    view->SetFocus();
    AppTest::PumpFor(300);
    sim.Char(WXK_F10);
    ASSERT_TRUE(PumpUntil([&] { return !ScreenIsBlueAt(spot); })) << "the menu did not open over the page";
    AppTest::PumpFor(1000);  // looked at
    sim.Char(WXK_ESCAPE);
    AppTest::PumpFor(200);
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return ScreenIsBlueAt(spot); }, 3000))
        << "the page stays unpainted where the menu was";
}

TEST_F(BrowserTest, VaultLinkInAPageGoesToTheTokenClientAndThePageStays) {
    server.Route(
        "GET", "/links",
        HttpReply::Text(200,
                        Html("<a id='l' href='vnv://vault.tolvane.test/1234567890a?session=020000000007'>"
                             "open</a>"),
                        "text/html"));
    ASSERT_TRUE(LoadAndWait(base + "/links"));
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return !links.empty(); }));
    EXPECT_EQ(links[0].kind, Varnock::kVaultLinkSession);
    EXPECT_EQ(links[0].value, "020000000007");
    AppTest::PumpFor(200);
    EXPECT_EQ(LoadedUrl(), base + "/links");
    EXPECT_EQ(links.size(), 1u);
}

// A file offered for download under a name of this run's own.
HttpReply Attachment(const std::string& name, const std::string& content) {
    HttpReply reply = HttpReply::Text(200, content, "application/octet-stream");
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return reply;
}

// The folders a download could land in without asking: the desktop's download
// folder and the home folder.
bool LeftOnDisk(const std::string& name) {
    for (const char* folder : {g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir()}) {
        if (!folder) continue;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().rfind(name, 0) == 0) return true;
        }
    }
    return false;
}

// The service page frames a page of another origin, which tries everything a
// page could do through the window's own channels without a click. None of
// it reaches the window; its download asks first and Cancel leaves no file.
TEST_F(BrowserTest, AFramedPageOfAnotherOriginStaysInItsFrame) {
    // Two loopback origins over plain HTTP, so that neither needs its
    // certificate allowed (WebKit asks that for the main frame only).
    Testkit::HttpsTestServer service;
    Testkit::HttpsTestServer other;
    ASSERT_TRUE(service.StartHttp());
    ASSERT_TRUE(other.StartHttp());
    const std::string home = service.BaseUrl();
    const std::string name = "framed-" + std::to_string(getpid()) + ".bin";
    // Each attempt on its own: one that throws does not stop the others.
    std::string forged;
    // Script that runs in the service page's origin asks the service for
    // "/stolen"; pages that close themselves come after the pop-ups.
    for (const char* attempt : {
             "window.webkit.messageHandlers.tolvanePage.postMessage("
             "'open:javascript:void(new Image().src=\"/stolen\")')",
             "window.webkit.messageHandlers.tolvanePage.postMessage('open:file:///etc/hostname')",
             "window.open('javascript:void(new Image().src=\"/stolen\")')",
             "window.open('file:///etc/hostname')",
             "window.webkit.messageHandlers.tolvanePage.postMessage('close')",
             "window.webkit.messageHandlers.tolvanePage.postMessage(':close')",
             "window.webkit.messageHandlers.tolvanePage.postMessage('0123456789abcdef'.repeat(2) + ':close')",
             "window.close()",
             "window.webkit.messageHandlers.tolvanePage.postMessage('close')",
             "var a = document.createElement('a'); a.href = 'vnv://vault.tolvane.test/1234567890a?session="
             "020000000007'; document.body.appendChild(a); a.click()",
         }) {
        forged += "try { " + std::string(attempt) + "; } catch (e) {}\n";
    }
    other.Route("GET", "/frame",
                HttpReply::Text(200, Html("<p>framed</p><script>" + forged + "</script>"), "text/html"));
    other.Route(
        "GET", "/vnv-frame",
        HttpReply::Text(200,
                        Html("<script>location.href = 'vnv://vault.tolvane.test/?session=020000000008';"
                             "</script>"),
                        "text/html"));
    other.Route("GET", "/download", Attachment(name, "partial?"));
    service.Route("GET", "/page", HttpReply::Text(200, Html("<p>page</p>"), "text/html"));
    const std::string frames = other.BaseUrl();
    service.Route(
        "GET", "/service",
        HttpReply::Text(200,
                        Html("<p id='p'>service</p><iframe src='" + frames + "/frame'></iframe>" +
                             "<iframe src='" + frames + "/vnv-frame'></iframe>" +
                             "<iframe src='vnv://vault.tolvane.test/?session=020000000009'></iframe>" +
                             "<iframe src='" + frames + "/download'></iframe>"),
                        "text/html"));

    bool asked = false;
    Guikit::OnNextModal([&](wxDialog& shown) {
        auto* files = dynamic_cast<wxFileDialog*>(&shown);
        ASSERT_NE(files, nullptr);
        asked = true;
        EXPECT_EQ(files->GetMessage(), "Save \"" + name + "\" from localhost");
        EXPECT_EQ(files->GetFilename(), name);
        EXPECT_EQ(files->GetParent(), window);
        files->EndModal(wxID_CANCEL);
    });
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(home + "/service"));
    EXPECT_TRUE(PumpUntil([&] { return asked; })) << "the download did not ask";
    ASSERT_TRUE(PumpUntil([&] { return other.RequestCount() >= 3; }));
    AppTest::PumpFor(1000);

    std::vector<std::string> paths;
    for (const Testkit::HttpRequest& r : service.Requests()) paths.push_back(r.path);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/stolen"), 0) << "script ran in the service's origin";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/service"), 1) << "the service page was left";
    EXPECT_EQ(LoadedUrl(), home + "/service");
    EXPECT_FALSE(window->doneButton()->IsShown()) << "a pop-up was shown in place";
    EXPECT_EQ(window->ReturnPage(), "");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(SignedOutState());
    EXPECT_TRUE(window->State().signed_in);
    EXPECT_TRUE(links.empty()) << "a frame's vnv:// link reached the token client: " << (links.empty() ? "" : links[0].value);
    EXPECT_FALSE(LeftOnDisk(name));

    // The service page itself still opens its pop-ups and closes itself.
    window->browser().GetWindow()->RunScriptAsync("window.open('/page');");
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == home + "/page"; }));
    EXPECT_TRUE(window->doneButton()->IsShown());
    EXPECT_EQ(window->ReturnPage(), home + "/service");
    ASSERT_TRUE(PumpUntil([&] { return !window->browser().IsBusy(); }));
    // Back on the service page its frames would load again: stop them first.
    service.Route("GET", "/service", HttpReply::Text(200, Html("<p>service</p>"), "text/html"));
    window->browser().GetWindow()->RunScriptAsync("window.close();");
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == home + "/service"; }));
    EXPECT_FALSE(window->doneButton()->IsShown());
    // Nothing may still load from the servers once they are gone.
    ASSERT_TRUE(LoadAndWait("about:blank"));
}

// A user's click at `at` (in the browser's own coordinates).
void ClickInBrowserAt(CTolvaneDlg* window, wxPoint at) {
    wxWindow* view = window->browser().GetWindow();
    wxUIActionSimulator sim;
    sim.MouseMove(view->GetScreenRect().GetPosition() + at);
    AppTest::PumpFor(100);
    sim.MouseClick();
    AppTest::PumpFor(100);
}

std::string VaultSession(const std::string& code) {
    return "vnv://vault.tolvane.test/?session=0200000000" + code;
}

// The service page frames a page of another site that the user clicks once,
// and a page of another port of its own host. Nothing they do reaches the
// token client, nor does the page that a frame put into the main window;
// the service page's own link and its own script navigation do.
TEST_F(BrowserTest, OnlyTheServicePagesOwnVaultLinksReachTheTokenClient) {
    Testkit::HttpsTestServer service;
    Testkit::HttpsTestServer other;
    ASSERT_TRUE(service.StartHttp());
    ASSERT_TRUE(other.StartHttp());
    const std::string home = service.BaseUrl();
    const std::string site = "http://127.0.0.1:" + std::to_string(other.Port());  // another site
    const std::string port = "http://localhost:" + std::to_string(other.Port());  // the same host
    // (a) a second after the click, top.location; (b) the click itself
    // follows a target=_top link; (d) then the frame puts its own page into
    // the main window.
    other.Route(
        "GET", "/play",
        HttpReply::Text(200,
                        Html("<a id='t' target='_top' href='" + VaultSession("0B") +
                             "' style='position:fixed;left:0;top:0;width:100%;height:100%'>Play</a><script>"
                             "document.addEventListener('mousedown', function () {"
                             "  parent.postMessage('played', '*');"
                             "  setTimeout(function () { top.location = '" + VaultSession("0A") + "'; }, 1000);"
                             "  setTimeout(function () { top.location = '" + site + "/own'; }, 1500);"
                             "});</script>"),
                        "text/html"));
    // (c) no click: the top window to an address that answers with a redirect.
    other.Route("GET", "/port",
                HttpReply::Text(200, Html("<script>top.location = '" + port + "/bounce';</script>"), "text/html"));
    HttpReply bounce = HttpReply::Text(302, "", "text/html");
    bounce.headers.emplace_back("Location", VaultSession("0C"));
    other.Route("GET", "/bounce", bounce);
    // (d) the frame's page, now in the main window: its link, its script and
    // its closing.
    other.Route("GET", "/own",
                HttpReply::Text(200,
                                Html("<a id='l' href='" + VaultSession("0D") + "'>x</a><script>"
                                     "document.getElementById('l').click();"
                                     "setTimeout(function () { location = '" + VaultSession("0E") + "'; }, 100);"
                                     "setTimeout(function () { window.close(); }, 200);"
                                     "setTimeout(function () { document.title = 'done'; }, 400);</script>"),
                                "text/html"));
    service.Route("GET", "/framed",
                  HttpReply::Text(200,
                                  Html("<a id='l' href='" + VaultSession("01") + "'>own link</a>"
                                       "<iframe src='" + port + "/port' style='width:10px;height:10px'></iframe>"
                                       "<iframe src='" + site + "/play' style='position:fixed;left:0;top:30px;"
                                       "width:100%;height:80%;border:0' onload=\"document.title='ready'\"></iframe>"
                                       "<script>addEventListener('message', function (e) {"
                                       "  if (e.data === 'played') document.title = 'played'; });</script>"),
                                  "text/html"));
    service.Route("GET", "/plain",
                  HttpReply::Text(200, Html("<a id='l' href='" + VaultSession("02") + "'>own link</a>"), "text/html"));

    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(home + "/framed"));
    // Its own link, clicked, while frames of other origins are in it.
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 1; }));
    EXPECT_EQ(links[0].value, "020000000001");

    // The user clicks "Play" once its frame is there (a click the loaded
    // machine dropped is made again).
    ASSERT_TRUE(PumpUntil([&] { return window->browser().GetWindow()->GetCurrentTitle() == "ready"; }));
    for (int click = 0; click < 3 && window->browser().GetWindow()->GetCurrentTitle() == "ready"; ++click) {
        ClickInBrowserAt(window, wxPoint(window->browser().GetWindow()->GetSize().x / 2, 200));
        PumpUntil([&] { return window->browser().GetWindow()->GetCurrentTitle() != "ready"; }, 3000);
    }
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == site + "/own" && !window->browser().IsBusy(); }))
        << "the frame did not move the main window";
    ASSERT_TRUE(PumpUntil([&] { return window->browser().GetWindow()->GetCurrentTitle() == "done"; }));
    AppTest::PumpFor(300);
    ASSERT_EQ(links.size(), 1u) << "reached the token client: " << links.back().value;
    EXPECT_TRUE(window->State().signed_in) << "the frame's page signed the user out";
    EXPECT_FALSE(SignedOutState());

    // The service page's own link and its own script navigation.
    ASSERT_TRUE(LoadAndWait(home + "/plain"));
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 2; }));
    EXPECT_EQ(links[1].value, "020000000002");
    window->browser().GetWindow()->RunScriptAsync("location = '" + VaultSession("03") + "';");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 3; }));
    EXPECT_EQ(links[2].value, "020000000003");
    EXPECT_EQ(LoadedUrl(), home + "/plain");
    // Loaded again by its own script, it is still the service's page.
    const auto plainLoads = [&] {
        std::vector<Testkit::HttpRequest> requests = service.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const Testkit::HttpRequest& r) { return r.path == "/plain"; });
    };
    const auto loadsBefore = plainLoads();
    window->browser().GetWindow()->RunScriptAsync("document.title = 'old'; location.reload();");
    ASSERT_TRUE(PumpUntil([&] {
        return plainLoads() > loadsBefore && !window->browser().IsBusy() &&
               window->browser().GetWindow()->GetCurrentTitle() != "old";
    }));
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 4; }));
    ASSERT_TRUE(LoadAndWait("about:blank"));
}

// A page that sends itself to a vnv:// address every 100 ms: the token
// client runs one link at a time (its dialog open meanwhile), the rest are
// dropped with one log line for each run's burst; a link that comes while
// another window of the program is modal is dropped too.
TEST_F(BrowserTest, ALinkStormRunsTheTokenClientOnceAtATime) {
    int depth = 0;
    int deepest = 0;
    int runs = 0;
    window->SetVaultLinkHandler([&](const Varnock::VaultLink&) {
        deepest = std::max(deepest, ++depth);
        ++runs;
        wxDialog dialog(window, wxID_ANY, "token client");
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndModal(wxID_OK); });
        timer.StartOnce(700);
        dialog.ShowModal();
        --depth;
        return 0;
    });
    static std::vector<std::string> logged;
    logged.clear();
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_MESSAGE,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) { logged.push_back(message); }, nullptr);
    server.Route("GET", "/storm",
                 HttpReply::Text(200,
                                 Html("<script>setInterval(function () { location = '" + VaultSession("05") +
                                      "'; }, 100);</script>"),
                                 "text/html"));
    ASSERT_TRUE(LoadAndWait(base + "/storm"));
    ASSERT_TRUE(PumpUntil([&] { return runs >= 2; }));
    ASSERT_TRUE(LoadAndWait("about:blank"));
    AppTest::PumpFor(200);
    g_log_remove_handler(nullptr, handler);
    EXPECT_EQ(deepest, 1) << "token client runs inside one another";
    EXPECT_GE(logged.size(), 1u);
    EXPECT_LE(logged.size(), static_cast<size_t>(runs)) << "more than one log line a burst";

    // Another window of the program is modal: the link goes nowhere.
    runs = 0;
    Guikit::OnNextModal([&](wxDialog& about) {
        window->FilterNavigation(VaultSession("06"));
        AppTest::PumpFor(100);
        about.EndModal(wxID_OK);
    });
    window->OnSysCommand(CTolvaneDlg::kAboutCommand);
    AppTest::PumpFor(100);
    EXPECT_EQ(runs, 0);
}

// A frame that sends itself to an address ending in the service domain and
// "/" is its own business; the main window going there signs out.
TEST_F(BrowserTest, OnlyTheMainWindowsNavigationSignsOut) {
    AppTest::SetSetting("app", "service_domain", "tolvane.test");
    // Plain HTTP both: an HTTPS page may not frame an HTTP one.
    Testkit::HttpsTestServer service;
    Testkit::HttpsTestServer other;
    ASSERT_TRUE(service.StartHttp());
    ASSERT_TRUE(other.StartHttp());
    other.Route("GET", "/next", HttpReply::Text(200, Html("<p>next</p>"), "text/html"));
    other.Route("GET", "/frame",
                HttpReply::Text(200, Html("<script>location = '/next?ref=tolvane.test/';</script>"), "text/html"));
    service.Route("GET", "/framing",
                  HttpReply::Text(200, Html("<iframe src='" + other.BaseUrl() + "/frame'></iframe>"), "text/html"));
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(service.BaseUrl() + "/framing"));
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<Testkit::HttpRequest> requests = other.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const Testkit::HttpRequest& r) { return r.path == "/next"; });
    }));
    AppTest::PumpFor(300);
    EXPECT_TRUE(window->State().signed_in);
    EXPECT_FALSE(SignedOutState());

    window->NavigateBrowser(other.BaseUrl() + "/next?ref=tolvane.test/");
    EXPECT_TRUE(PumpUntil([&] { return SignedOutState(); }));
    ASSERT_TRUE(LoadAndWait("about:blank"));
}

// A framed page that starts download after download, with no click: one save
// dialog at a time, and nothing on disk after Cancel.
TEST_F(BrowserTest, ADownloadLoopAsksOneSaveDialogAtATime) {
    Testkit::HttpsTestServer service;
    Testkit::HttpsTestServer other;
    ASSERT_TRUE(service.StartHttp());
    ASSERT_TRUE(other.StartHttp());
    const std::string name = "looped-" + std::to_string(getpid()) + ".bin";
    other.Route("GET", "/download", Attachment(name, "more"));
    other.Route("GET", "/loop",
                HttpReply::Text(200,
                                Html("<script>var n = 0; setInterval(function () {"
                                     " var f = document.createElement('iframe'); f.src = '/download?' + n++;"
                                     " document.body.appendChild(f); }, 100);</script>"),
                                "text/html"));
    service.Route("GET", "/framing",
                  HttpReply::Text(200, Html("<iframe src='" + other.BaseUrl() + "/loop'></iframe>"), "text/html"));
    const auto downloads = [&] {
        std::vector<Testkit::HttpRequest> requests = other.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const Testkit::HttpRequest& r) { return r.path == "/download"; });
    };
    size_t deepest = 0;
    int asked = 0;
    std::function<void(wxDialog&)> cancel = [&](wxDialog& shown) {
        ASSERT_NE(dynamic_cast<wxFileDialog*>(&shown), nullptr);
        ++asked;
        // More downloads start while it is open.
        const auto before = downloads();
        EXPECT_TRUE(PumpUntil([&] { return downloads() >= before + 3; }));
        // The toolkit's file dialog enters the modal hook twice: count dialogs.
        const std::vector<wxDialog*>& open = Guikit::OpenModals();
        deepest = std::max(deepest, std::set<wxDialog*>(open.begin(), open.end()).size());
        if (asked < 2) {
            Guikit::OnNextModal(cancel);
        } else {
            // The loop ends with its page; what it started meanwhile ends
            // unasked while this dialog is open.
            window->NavigateBrowser("about:blank");
            AppTest::PumpFor(500);
        }
        shown.EndModal(wxID_CANCEL);
    };
    Guikit::OnNextModal(cancel);
    PretendSignedIn(true);
    window->NavigateBrowser(service.BaseUrl() + "/framing");
    ASSERT_TRUE(PumpUntil([&] { return asked >= 2 && Guikit::OpenModals().empty(); }));
    AppTest::PumpFor(300);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(deepest, 1u) << "save dialogs open one inside the other";
    EXPECT_FALSE(LeftOnDisk(name));
}

TEST_F(BrowserTest, ADownloadIsWrittenWhereTheUserChose) {
    const std::string name = "saved-" + std::to_string(getpid()) + ".txt";
    server.Route("GET", "/download", Attachment(name, "the file's content"));
    server.Route("GET", "/offers",
                 HttpReply::Text(200, Html("<a id='l' href='/download'>get</a>"), "text/html"));
    char pattern[] = "/tmp/download-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path chosen = folder / "chosen.txt";
    Guikit::OnNextModal([&](wxDialog& shown) {
        auto* files = dynamic_cast<wxFileDialog*>(&shown);
        ASSERT_NE(files, nullptr);
        files->SetPath(chosen.string());
        EXPECT_TRUE(PumpUntil([&] { return files->GetPath().utf8_string() == chosen.string(); }));
        files->EndModal(wxID_OK);
    });
    ASSERT_TRUE(LoadAndWait(base + "/offers"));
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] {
        std::ifstream in(chosen);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text == "the file's content";
    }));
    EXPECT_EQ(LoadedUrl(), base + "/offers");
    EXPECT_FALSE(LeftOnDisk(name));
    std::filesystem::remove_all(folder);
}

TEST_F(BrowserTest, RefusedConnectionShowsTheBoxAndSignsOut) {
    Testkit::HttpsTestServer gone;
    ASSERT_TRUE(gone.StartHttps());
    std::string url = gone.BaseUrl() + "/page";
    gone.Stop();

    PretendSignedIn(true);
    Guikit::ScriptMessageBoxes({wxOK});
    window->NavigateBrowser(url);
    ASSERT_TRUE(PumpUntil([&] { return !Guikit::ShownMessageBoxes().empty(); }));
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Failed to Connect");
    EXPECT_EQ(
        box.message,
        "There was an error while connecting to the server. Please check your Internet connection and try "
        "again.");
    EXPECT_EQ(box.style, wxOK | wxICON_WARNING);
    EXPECT_EQ(box.parent, window);
    EXPECT_TRUE(SignedOutState());
    EXPECT_TRUE(window->State().request_done);
}

TEST_F(BrowserTest, UntrustedCertificateSignsOutSilently) {
    Testkit::HttpsTestServer untrusted;
    ASSERT_TRUE(untrusted.StartHttps(Testkit::TestPki::SelfSigned("localhost")));
    untrusted.Route("GET", "/page", HttpReply::Text(200, Html("never"), "text/html"));
    PretendSignedIn(true);
    window->NavigateBrowser(untrusted.BaseUrl() + "/page");
    ASSERT_TRUE(PumpUntil([&] { return SignedOutState(); }));
    AppTest::PumpFor(300);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(untrusted.RequestCount(), 0u);
}

}  // namespace
