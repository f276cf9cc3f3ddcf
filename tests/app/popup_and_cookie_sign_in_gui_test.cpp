// The window's edges that no reply table reaches: Sign Out over a pop-up
// page, and a token sign-in reply that sets cookies (the hand-over then runs
// from the cookie copy's callback).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/webview.h>

#include <string>
#include <vector>

#include "account/panels.h"
#include "app/sign_in_panel.h"
#include "app/sign_in_replies.h"
#include "testkit/https_test_server.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/window_driving.h"
#include "tests/guikit/guikit.h"

namespace {

using AppTest::PumpUntil;
using Testkit::HttpReply;

std::string Html(const std::string& body) {
    return "<!DOCTYPE html><html><body>" + body + "</body></html>";
}

// Each test gets its own HTTPS server, which plays both the sign-in host and the site whose pages
// the browser loads.
class PopupAndCookieTest : public AppTest::MainWindowTest {
protected:
    void SetUp() override {
        AppTest::MainWindowTest::SetUp();
        ASSERT_TRUE(server.StartHttps());
        // The server has to be running by now, since the setting and the base address both carry
        // the port it listens on.
        AppTest::SetSetting("app", "signin_host", server.HostPort());
        base = wxString::FromUTF8(server.BaseUrl());
        server.Route("GET", "/page", HttpReply::Text(200, Html("<p>page</p>"), "text/html"));
        server.Route("GET", "/teacher", HttpReply::Text(200, Html("<p>teacher</p>"), "text/html"));
    }
    // Returns copies in the order the server lists them, so index 0 is the first request to that
    // path.
    std::vector<Testkit::HttpRequest> RequestsTo(const std::string& path) {
        std::vector<Testkit::HttpRequest> out;
        for (const Testkit::HttpRequest& r : server.Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    Testkit::HttpsTestServer server;
    wxString base;
};

// Sign Out has to undo the pop-up layout as well as the session: the Done and print buttons go,
// the browser gets its full height back and the sign-in panel returns.
TEST_F(PopupAndCookieTest, SignOutOverAPopupPageRestoresTheBrowser) {
    PretendSignedIn(true);
    ASSERT_TRUE(LoadAndWait(base + "/page"));
    window->OpenPopupInPlace(base + "/page", base + "/teacher");
    // Waiting for the address and for the browser to be idle makes sure Sign Out meets a fully
    // loaded pop-up page.
    ASSERT_TRUE(PumpUntil([&] { return LoadedUrl() == base + "/teacher" && !window->browser().IsBusy(); }));
    ASSERT_TRUE(window->doneButton()->IsShown());
    window->OnSysCommand(CTolvaneDlg::kSignOutCommand);
    // No events are pumped between the command and these checks, so the layout must be restored
    // before OnSysCommand returns. Only the blank page, which loads asynchronously, is waited for.
    EXPECT_FALSE(window->doneButton()->IsShown());
    EXPECT_FALSE(window->printPageButton()->IsShown());
    EXPECT_EQ(window->browser().GetWindow()->GetPosition().y, 0);
    // At position 0 and the full client height, the browser leaves no strip for the pop-up's
    // buttons.
    EXPECT_EQ(window->browser().GetWindow()->GetSize().y, window->client()->GetClientSize().y);
    EXPECT_TRUE(window->panel()->IsShown());
    EXPECT_TRUE(SignedOutState());
    EXPECT_TRUE(PumpUntil([&] { return LoadedUrl() == "about:blank"; }));
    EXPECT_EQ(window->ReturnPage(), "") << "Done has nothing left to go back to";
}

// One click drives the whole path: the reply's SID reaches the token callback as the link's value,
// and the browser then requests the SSLOCATION page with the reply's cookie.
TEST_F(PopupAndCookieTest, ATokenSignInReplyWithCookiesHandsOverAndTheCookiesFollow) {
    const std::string teacher = server.BaseUrl() + "/teacher";
    HttpReply reply = HttpReply::Json(200, "{\"SID\":\"020123456789\",\"SSLOCATION\":\"" + teacher + "\"}");
    reply.headers.push_back({"Set-Cookie", "sess=abc; Path=/; Secure; HttpOnly"});
    server.Route("GET", App::kTokenSignInPath, reply);
    std::vector<Varnock::VaultLink> handed;
    // This callback stands in for the token client: it records each link, and its 0 lets the
    // sign-in go on.
    window->SetTokenSignIn([&](const Varnock::VaultLink& link) {
        handed.push_back(link);
        return 0;
    });
    Guikit::Click(window->panel()->teacherSignInButton());
    // The request for /teacher comes last, after the cookie copy's callback, so once it arrives
    // the earlier steps can be checked without more waiting.
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo("/teacher").size() == 1; }));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].value, "020123456789");
    EXPECT_TRUE(window->State().signed_in);
    // Only the name and value travel back; Path, Secure and HttpOnly are instructions to the
    // browser. Secure also means the cookie needs the https server to be sent at all.
    EXPECT_EQ(RequestsTo("/teacher")[0].Header("Cookie"), "sess=abc");
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

}  // namespace
