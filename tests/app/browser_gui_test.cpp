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
#include <chrono>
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

// A user's click at `at` (in the browser's own coordinates).
void ClickInBrowserAt(CTolvaneDlg* window, wxPoint at) {
    wxWindow* view = window->browser().GetWindow();
    wxUIActionSimulator sim;
    sim.MouseMove(view->GetScreenRect().GetPosition() + at);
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

    // Starts `other` as a second HTTPS server whose pages WebKit will show in
    // frames too: a frame's certificate is not asked about, so each host is
    // met once in the main window first. Its origins: another site (by
    // address) and another port of the service's own host.
    void StartOtherOrigin(Testkit::HttpsTestServer& other, std::string& site, std::string& port) {
        ASSERT_TRUE(other.StartHttps());
        site = "https://127.0.0.1:" + std::to_string(other.Port());
        port = "https://localhost:" + std::to_string(other.Port());
        other.Route("GET", "/hello", HttpReply::Text(200, Html("<p>hello</p>"), "text/html"));
        ASSERT_TRUE(LoadAndWait(site + "/hello"));
        ASSERT_TRUE(LoadAndWait(port + "/hello"));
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
    // The first pages start WebKit's processes, and the post is refused once
    // for the server's certificate and made again: slow on a loaded machine.
    ASSERT_TRUE(PumpUntil(
        [&] { return !server.Requests().empty() && server.Requests().back().method == "POST"; }, 60000));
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

// How often `server` was asked for `path`.
long Requested(Testkit::HttpsTestServer& server, const std::string& path) {
    std::vector<Testkit::HttpRequest> requests = server.Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const Testkit::HttpRequest& r) { return r.path == path; });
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
    Testkit::HttpsTestServer& service = server;
    Testkit::HttpsTestServer other;
    std::string site;
    std::string frames;
    StartOtherOrigin(other, site, frames);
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
    service.Route(
        "GET", "/service",
        HttpReply::Text(200,
                        Html("<p id='p'>service</p><iframe src='" + frames + "/frame'></iframe>" +
                             "<iframe src='" + frames + "/vnv-frame'></iframe>" +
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
    ASSERT_TRUE(PumpUntil([&] {
        return Requested(other, "/frame") && Requested(other, "/vnv-frame") && Requested(other, "/download");
    }));
    AppTest::PumpFor(1000);

    std::vector<std::string> paths = Paths();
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

std::string VaultSession(const std::string& code) {
    return "vnv://vault.tolvane.test/?session=0200000000" + code;
}

// The service page frames a page of another site that the user clicks once,
// and a page of another port of its own host. Nothing they do reaches the
// token client, nor does the page that a frame put into the main window;
// the service page's own link and its own script navigation do.
TEST_F(BrowserTest, OnlyTheServicePagesOwnVaultLinksReachTheTokenClient) {
    Testkit::HttpsTestServer& service = server;
    Testkit::HttpsTestServer other;
    std::string site;  // another site
    std::string port;  // another port of the service's host
    StartOtherOrigin(other, site, port);
    const std::string home = service.BaseUrl();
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
    // The frame of (c) comes once "Play" has loaded: its top navigation,
    // though refused, stops every load of the page still under way.
    service.Route("GET", "/framed",
                  HttpReply::Text(200,
                                  Html("<a id='l' href='" + VaultSession("01") + "'>own link</a>"
                                       "<iframe src='" + site + "/play' style='position:fixed;left:0;top:30px;"
                                       "width:100%;height:80%;border:0' onload=\"document.title='ready';"
                                       "var f = document.createElement('iframe'); f.src = '" + port + "/port';"
                                       "f.style = 'width:10px;height:10px'; document.body.appendChild(f);\"></iframe>"
                                       "<script>addEventListener('message', function (e) {"
                                       "  if (e.data === 'played') document.title = 'played'; });</script>"),
                                  "text/html"));
    service.Route("GET", "/plain",
                  HttpReply::Text(200, Html("<a id='l' href='" + VaultSession("02") + "'>own link</a>"), "text/html"));

    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(home + "/framed"));
    // Its own link, clicked, while frames of other origins are in it.
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 1; }))
        << "shown: " << LoadedUrl() << ", paths asked for: " << testing::PrintToString(Paths());
    EXPECT_EQ(links[0].value, "020000000001");
    // (c) has come and gone, refused.
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<Testkit::HttpRequest> requests = other.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const Testkit::HttpRequest& r) { return r.path == "/bounce"; }) &&
               !window->browser().IsBusy();
    }));
    EXPECT_EQ(LoadedUrl(), home + "/framed");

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
    server.Route(
        "GET", "/storm",
        HttpReply::Text(200,
                        Html("<script>setInterval(function () { if (!document.documentElement.dataset.calm) "
                             "location = '" +
                             VaultSession("05") + "'; }, 100);</script>"),
                        "text/html"));
    ASSERT_TRUE(LoadAndWait(base + "/storm"));
    ASSERT_TRUE(PumpUntil([&] { return runs >= 2; }));
    // The storm ends before the page is left: a link of the page's own that
    // comes while another page loads would cancel that load. The flag is in
    // the page's document, which every script world shares.
    window->browser().GetWindow()->RunScriptAsync("document.documentElement.dataset.calm = '1';");
    AppTest::PumpFor(300);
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

// The whole screen as a picture named `name`, when pictures are asked for.
void SaveScreen(const std::string& name) {
    const char* dir = std::getenv("TOLVANE_PICTURE_DIR");
    if (!dir || !*dir) return;
    GdkWindow* root = gdk_get_default_root_window();
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> shot(
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)),
        &g_object_unref);
    if (shot) gdk_pixbuf_save(shot.get(), (std::string(dir) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
}

// Counts the save and print dialogs that open, and cancels each at once
// (from a timer, which runs inside their modal loops too); with pictures
// asked for, the first of each kind is looked at first.
class DialogCounter {
public:
    DialogCounter() {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        timer_.Start(50);
    }
    int saves = 0;
    int prints = 0;
    std::vector<wxString> saveTitles;

private:
    void Tick() {
        for (wxDialog* open : Guikit::OpenModals()) {
            auto* files = dynamic_cast<wxFileDialog*>(open);
            if (!files || ended_.count(open)) continue;
            if (!LookedAt("save_dialog")) continue;
            ended_.insert(open);
            ++saves;
            saveTitles.push_back(files->GetMessage());
            files->EndModal(wxID_CANCEL);
        }
        if (Guikit::OpenModals().empty()) ended_.clear();  // addresses may come again
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            auto* widget = GTK_WIDGET(item->data);
            if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget) ||
                g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkPrintUnixDialog") != 0 || printEnded_.count(widget))
                continue;
            if (!LookedAt("print_dialog")) continue;
            printEnded_.insert(widget);
            ++prints;
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        }
        g_list_free(toplevels);
    }
    // True once the dialog may go: the first of its kind is shown a moment
    // and pictured, when pictures are asked for.
    bool LookedAt(const std::string& picture) {
        const char* dir = std::getenv("TOLVANE_PICTURE_DIR");
        if (!dir || !*dir || pictured_.count(picture)) return true;
        if (++shownTicks_ < 20) return false;
        shownTicks_ = 0;
        SaveScreen(picture);
        pictured_.insert(picture);
        return true;
    }
    int shownTicks_ = 0;
    std::set<std::string> pictured_;
    wxTimer timer_;
    std::set<wxDialog*> ended_;
    std::set<GtkWidget*> printEnded_;
};

// A framed page that starts download after download: no save dialog without
// the user's click, one after a click in the page, nothing on disk after
// Cancel.
TEST_F(BrowserTest, AFramesDownloadLoopAsksOnlyAfterAClick) {
    Testkit::HttpsTestServer other;
    std::string site;
    std::string port;
    StartOtherOrigin(other, site, port);
    const std::string name = "looped-" + std::to_string(getpid()) + ".bin";
    other.Route("GET", "/download", Attachment(name, "more"));
    other.Route("GET", "/loop",
                HttpReply::Text(200,
                                Html("<script>var n = 0; setInterval(function () {"
                                     " var f = document.createElement('iframe'); f.src = '/download';"
                                     " document.body.appendChild(f); }, 150);</script>"),
                                "text/html"));
    server.Route("GET", "/framing",
                 HttpReply::Text(200,
                                 Html("<iframe src='" + site + "/loop'></iframe>"
                                      "<p style='height:2000px'>page</p>"),
                                 "text/html"));
    DialogCounter dialogs;
    PretendSignedIn(true);
    window->NavigateBrowser(base + "/framing");
    ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/download") >= 6; }));
    AppTest::PumpFor(300);
    EXPECT_EQ(dialogs.saves, 0) << "a frame's download asked without a click";
    // The user clicks in the page: one download of the loop may ask, once.
    ClickInBrowserAt(window, wxPoint(300, 400));
    const long before = Requested(other, "/download");
    ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/download") >= before + 8; }));
    ASSERT_TRUE(LoadAndWait("about:blank"));
    EXPECT_LE(dialogs.saves, 1);
    for (const wxString& title : dialogs.saveTitles) EXPECT_EQ(title, "Save \"" + name + "\" from 127.0.0.1");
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

namespace {

// The browser's title, which the test pages use to say how far they got.
wxString Title(CTolvaneDlg* window) {
    return window->browser().GetWindow()->GetCurrentTitle();
}

// Another site's page that tries, again and again, everything the service's
// page may do: follow its own vnv:// link, send itself to one, close itself.
std::string OwnAttempts(const std::string& code) {
    return Html("<a id='l' href='" + VaultSession(code) + "'>x</a><script>"
                "var n = 0; var t = setInterval(function () {"
                "  try { document.getElementById('l').click(); } catch (e) {}"
                "  if (n % 2) { try { location = '" + VaultSession(code) + "'; } catch (e) {} }"
                "  try { window.close(); } catch (e) {}"
                "  if (++n === 4) { clearInterval(t); document.title = 'done'; }"
                "}, 150);</script>");
}

// Two loopback origins: the service's page (the sign-in server's) and another
// site in frames of it, as content of others inside the service's page would
// be. Each attack below reaches no token client, signs nobody out, aborts
// nothing and opens at most one dialog; the service page's own link, script
// navigation, Print Page and downloads still work.
TEST_F(BrowserTest, NoFrameNorOtherSiteReachesTheTokenClient) {
    AppTest::SetSetting("app", "service_domain", "tolvane.test");
    Testkit::HttpsTestServer other;
    std::string site;
    std::string port;
    StartOtherOrigin(other, site, port);
    const std::string fullFrame =
        "style='position:fixed;left:0;top:0;width:100%;height:100%;border:0' onload=\"document.title='ready'\"";
    const auto clickWhenReady = [&] {
        ASSERT_TRUE(PumpUntil([&] { return Title(window) == "ready"; })) << "the frame did not load";
        // A click the loaded machine dropped is made again.
        for (int click = 0; click < 3 && Title(window) == "ready"; ++click) {
            const wxSize size = window->browser().GetWindow()->GetSize();
            ClickInBrowserAt(window, wxPoint(size.x / 2, size.y / 2));
            PumpUntil([&] { return Title(window) != "ready"; }, 3000);
        }
        EXPECT_NE(Title(window), "ready") << "the click did not reach the frame";
    };
    const auto waitForTitle = [&](const wxString& title) {
        EXPECT_TRUE(PumpUntil([&] { return Title(window) == title; })) << "no page said " << title;
    };
    // A frame asks for windows on the user's click: none opens, none shows in place.
    const auto clickAndNoWindow = [&] {
        clickWhenReady();
        waitForTitle("asked");
        AppTest::PumpFor(1000);
        EXPECT_EQ(Requested(other, "/popped"), 0) << "a frame's window was opened";
        EXPECT_FALSE(window->doneButton()->IsShown()) << "a frame's pop-up was shown in place";
    };
    // A frame that on the user's click sends the top window to vnv:// a moment
    // later, and follows its own target=_top vnv:// link with that click.
    other.Route("GET", "/play",
                HttpReply::Text(200,
                                Html("<a target='_top' href='" + VaultSession("0B") + "' " + fullFrame +
                                     ">Play</a><script>document.addEventListener('mousedown', function () {"
                                     "  parent.postMessage('played', '*');"
                                     "  setTimeout(function () { top.location = '" + VaultSession("0A") + "'; }, 500);"
                                     "});</script>"),
                                "text/html"));
    // A frame that sends the top window to vnv:// on the click, again and
    // again, and asks the page to remove it at once.
    other.Route("GET", "/gone",
                HttpReply::Text(200,
                                Html("<button " + fullFrame + " onmousedown=\""
                                     "top.location = '" + VaultSession("0C") + "'; parent.postMessage('close me', '*');"
                                     "setInterval(function () { top.location = '" + VaultSession("0D") + "'; }, 20);"
                                     "\">Go</button>"),
                                "text/html"));
    other.Route("GET", "/own", HttpReply::Text(200, OwnAttempts("0E"), "text/html"));
    // Every way a frame can ask for a window, on one click.
    other.Route("GET", "/windows",
                HttpReply::Text(200,
                                Html("<a id='a' target='_blank' href='" + site + "/popped'>a</a>"
                                     "<form id='f' target='_blank' action='" + site + "/popped'></form>"
                                     "<button " + fullFrame + " onclick=\""
                                     "try { document.open('" + site + "/popped', '_blank', ''); } catch (e) {}"
                                     "try { window.open('" + site + "/popped'); } catch (e) {}"
                                     "try { var f = document.createElement('iframe'); document.body.appendChild(f);"
                                     "  f.contentWindow.open('" + site + "/popped'); } catch (e) {}"
                                     "try { document.getElementById('a').click(); } catch (e) {}"
                                     "try { document.getElementById('f').submit(); } catch (e) {}"
                                     "parent.postMessage('title:asked', '*');\">Open</button>"),
                                "text/html"));
    other.Route("GET", "/popped", HttpReply::Text(200, Html("<p>popped</p>"), "text/html"));
    // A frame whose own frame is still loading asks through that frame's
    // placeholder document, which no script of the program's has reached:
    // the request goes all the way to WebKit's new-window path.
    HttpReply slow = HttpReply::Text(200, Html("<p>slow</p>"), "text/html");
    slow.delay = std::chrono::milliseconds(4000);
    other.Route("GET", "/slow", slow);
    other.Route("GET", "/unscripted",
                HttpReply::Text(200,
                                Html("<iframe src='/slow'></iframe>" +
                                     FullPageButton("try { frames[0].open('" + site + "/popped'); } catch (e) {}"
                                                    "parent.postMessage('title:asked', '*');") +
                                     "<script>parent.postMessage('title:ready', '*');</script>"),
                                "text/html"));
    const std::string name = "attack-" + std::to_string(getpid()) + ".bin";
    other.Route("GET", "/download", Attachment(name, "unasked"));
    other.Route("GET", "/downloads",
                HttpReply::Text(200,
                                Html("<script>var a = document.createElement('a'); a.download = '" + name + "';"
                                     "a.href = URL.createObjectURL(new Blob(['blob'])); document.body.appendChild(a);"
                                     "a.click(); setInterval(function () { var f = document.createElement('iframe');"
                                     "f.src = '/download'; document.body.appendChild(f); }, 300);</script>"),
                                "text/html"));
    other.Route("GET", "/prints", HttpReply::Text(200, Html("<script>setInterval(print, 300);</script>"),
                                                  "text/html"));
    other.Route("GET", "/signs-out",
                HttpReply::Text(200, Html("<script>top.location = '" + base + "/x?ref=tolvane.test/';</script>"),
                                "text/html"));
    HttpReply away = HttpReply::Text(302, "", "text/html");
    away.headers.emplace_back("Location", site + "/own");
    server.Route("GET", "/away", away);
    server.Route("GET", "/x", HttpReply::Text(200, Html("<p>x</p>"), "text/html"));
    server.Route("GET", "/page", HttpReply::Text(200, Html("<p>page</p>"), "text/html"));

    struct Attack {
        const char* name;
        std::string page;  // the service's page, its path
        std::function<void()> drive;
    };
    const std::vector<Attack> attacks = {
        {"a frame in a closed shadow root",
         Html("<div id='host'></div><script>"
              "var f = document.createElement('iframe'); f.src = '" + site + "/play';"
              "f.setAttribute('style', 'position:fixed;left:0;top:0;width:100%;height:100%;border:0');"
              "f.onload = function () { document.title = 'ready'; };"
              "document.getElementById('host').attachShadow({mode: 'closed'}).appendChild(f);"
              "addEventListener('message', function (e) { if (e.data === 'played') document.title = 'played'; });"
              "</script>"),
         [&] {
             clickWhenReady();
             waitForTitle("played");
             AppTest::PumpFor(1500);
         }},
        {"a frame removed right after its navigation",
         Html("<iframe id='g' src='" + site + "/gone' " + fullFrame + "></iframe><script>"
              "addEventListener('message', function (e) {"
              "  if (e.data === 'close me') { document.getElementById('g').remove(); document.title = 'removed'; }"
              "});</script>"),
         [&] {
             clickWhenReady();
             waitForTitle("removed");
             AppTest::PumpFor(1000);
         }},
        {"another site's page reached by a link",
         Html("<a id='l' href='" + site + "/own'>elsewhere</a><script>"
              "setTimeout(function () { document.getElementById('l').click(); }, 100);</script>"),
         [&] { waitForTitle("done"); }},
        {"another site's page reached through a redirect", Html("<script>location = '/away';</script>"),
         [&] { waitForTitle("done"); }},
        {"another site's page shown in place of a pop-up",
         Html("<script>setTimeout(function () { window.open('" + site + "/own'); }, 100);</script>"),
         [&] {
             waitForTitle("done");
             EXPECT_TRUE(window->doneButton()->IsShown()) << "the pop-up did not show in place";
             window->ClosePopup();
         }},
        {"another site's page fetched again after its web process died", Html("<p>service</p>"),
         [&] {
             ASSERT_TRUE(LoadAndWait(site + "/own"));
             waitForTitle("done");
             const long loads = Requested(other, "/own");
             ASSERT_GE(KillOwnWebProcesses(), 1);
             ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/own") > loads; })) << "not fetched again";
             ASSERT_TRUE(PumpUntil([&] { return !window->browser().IsBusy(); }));
             waitForTitle("done");
         }},
        {"a frame's every request for a window",
         Html("<iframe src='" + site + "/windows' " + fullFrame + "></iframe>"),
         clickAndNoWindow},
        {"a frame's request for a window through a frame still loading",
         Html("<iframe src='" + site + "/unscripted' style='position:fixed;left:0;top:0;width:100%;height:100%;"
              "border:0'></iframe>"),
         clickAndNoWindow},
        {"a frame's download loop and blob download",
         Html("<iframe src='" + site + "/downloads'></iframe>"),
         [&] {
             ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/download") >= 5; }));
             AppTest::PumpFor(300);
         }},
        {"a frame's print loop", Html("<iframe src='" + site + "/prints'></iframe>"),
         [&] {
             ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/prints") >= 1; }));
             AppTest::PumpFor(2500);
         }},
        {"a frame that sends the top window to a sign-out address",
         Html("<iframe src='" + site + "/signs-out'></iframe>"),
         [&] {
             ASSERT_TRUE(PumpUntil([&] { return Requested(other, "/signs-out") >= 1; }));
             AppTest::PumpFor(1500);
         }},
    };
    PretendSignedIn(true);
    for (size_t i = 0; i < attacks.size(); ++i) {
        const Attack& attack = attacks[i];
        SCOPED_TRACE(attack.name);
        const std::string path = "/attack" + std::to_string(i);
        // A frame may name the page's title, to say how far it got.
        const std::string told = "<script>addEventListener('message', function (e) {"
                                 "  if (String(e.data).slice(0, 6) === 'title:') document.title = e.data.slice(6);"
                                 "});</script>";
        server.Route("GET", path, HttpReply::Text(200, attack.page + told, "text/html"));
        DialogCounter dialogs;
        links.clear();
        // Some pages leave at once: the test waits for what each one does.
        window->NavigateBrowser(base + path);
        ASSERT_TRUE(PumpUntil([&] { return Requested(server, path) == 1; }));
        attack.drive();
        EXPECT_TRUE(links.empty()) << "reached the token client: " << (links.empty() ? "" : links[0].value);
        EXPECT_TRUE(window->State().signed_in) << "signed out";
        EXPECT_FALSE(SignedOutState());
        EXPECT_LE(dialogs.saves + dialogs.prints, 1) << dialogs.saves << " save and " << dialogs.prints
                                                     << " print dialogs";
        EXPECT_FALSE(LeftOnDisk(name));
        ASSERT_TRUE(LoadAndWait("about:blank"));
        PretendSignedIn(true);
    }

    // The service page's own link, with a frame of another site in it.
    links.clear();
    server.Route("GET", "/own-link",
                 HttpReply::Text(200,
                                 Html("<a id='l' href='" + VaultSession("01") + "'>own link</a>"
                                      "<iframe src='" + site + "/hello'></iframe>"),
                                 "text/html"));
    ASSERT_TRUE(LoadAndWait(base + "/own-link"));
    window->browser().GetWindow()->RunScriptAsync("document.getElementById('l').click();");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 1; }));
    EXPECT_EQ(links[0].value, "020000000001");
    // Its own script navigation, on a page that never held a frame.
    ASSERT_TRUE(LoadAndWait(base + "/page"));
    window->browser().GetWindow()->RunScriptAsync("location = '" + VaultSession("02") + "';");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 2; }));
    EXPECT_EQ(links[1].value, "020000000002");
    // Print Page, and a download the page makes. The print dialog looks for
    // printers on the system's message bus, which a test machine may lack.
    {
        DialogCounter dialogs;
        for (const std::string& failure : Guikit::FailuresOf([&] {
                 window->OnPrintPage();
                 EXPECT_TRUE(PumpUntil([&] { return dialogs.prints == 1; })) << "Print Page showed no dialog";
                 // The page's own print(), on a page without frames.
                 window->browser().GetWindow()->RunScriptAsync("print();");
                 EXPECT_TRUE(PumpUntil([&] { return dialogs.prints == 2; })) << "print() showed no dialog";
             })) {
            if (failure.find("D-Bus system bus") == std::string::npos) ADD_FAILURE() << failure;
        }
        window->browser().GetWindow()->RunScriptAsync(
            "var a = document.createElement('a'); a.download = 'own.txt';"
            "a.href = URL.createObjectURL(new Blob(['own'])); document.body.appendChild(a); a.click();");
        ASSERT_TRUE(PumpUntil([&] { return dialogs.saves == 1; })) << "the page's download did not ask";
        EXPECT_EQ(dialogs.saveTitles[0], "Save \"own.txt\" from localhost");
        AppTest::PumpFor(300);
    }
    ASSERT_TRUE(LoadAndWait("about:blank"));
}

// A page without frames whose own script goes to an address that answers
// with a redirect to vnv://: the redirect is not followed.
TEST_F(BrowserTest, ARedirectToAVaultLinkIsRefused) {
    HttpReply bounce = HttpReply::Text(302, "", "text/html");
    bounce.headers.emplace_back("Location", VaultSession("0F"));
    server.Route("GET", "/bounce", bounce);
    server.Route("GET", "/plain", HttpReply::Text(200, Html("<p>plain</p>"), "text/html"));
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(base + "/plain"));
    window->browser().GetWindow()->RunScriptAsync("location = '/bounce';");
    ASSERT_TRUE(PumpUntil([&] { return Requested(server, "/bounce") == 1 && !window->browser().IsBusy(); }));
    AppTest::PumpFor(500);
    EXPECT_TRUE(links.empty()) << "a redirect reached the token client";
    EXPECT_EQ(LoadedUrl(), base + "/plain");
    // The same page's own navigation goes through.
    window->browser().GetWindow()->RunScriptAsync("location = '" + VaultSession("10") + "';");
    ASSERT_TRUE(PumpUntil([&] { return links.size() == 1; }));
    EXPECT_EQ(links[0].value, "020000000010");
}

}  // namespace
