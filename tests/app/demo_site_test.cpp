// The demo's sign-in server answers as the program's own rules expect: its
// requests are built by the program's body builders and its replies read by
// the program's reply rules, so a demo that drifts from the program fails here.
#include "testkit/demo/demo_site.h"

#include <gtest/gtest.h>

#include "app/app_version.h"
#include "app/flat_json.h"
#include "app/sign_in_replies.h"
#include "app/version_reply.h"
#include "client/links/soft_token_value.h"
#include "vault/vault_link.h"

namespace {

using App::StudentOutcome;
using Testkit::HttpReply;
using Testkit::HttpRequest;

constexpr char kAppId[] = "100000000018";
// The fixture hands this text to the site, and the token and soft token tests read replies and
// links against it. Port 4433 is also written out literally in other expectations, so a new port
// has to be changed there too.
constexpr char kManagement[] = "localhost:4433";

// Google Test builds a new fixture for each test, so each starts with its own DemoSite. An easy
// sign-in set up in one test, or a demo switch installed there, is never seen by another.
class DemoSiteTest : public ::testing::Test {
protected:
    // Hands the request straight to the site's sign-in handler, with no socket in between. Path
    // and target are the same because the request carries no query.
    HttpReply Post(const std::string& body) {
        HttpRequest request;
        request.method = "POST";
        request.path = request.target = "/Lib_PHP/login.php";
        request.body = body;
        return site.SignIn(request);
    }
    StudentOutcome StudentSignIn(const std::string& id, const std::string& password) {
        return App::ReadStudentReply(Reply(Post(App::StudentSignInBody(kAppId, id, password, ""))));
    }
    StudentOutcome EasySetup(const std::string& id, const std::string& password, const std::string& easy_id,
                             const std::string& easy_password) {
        return App::ReadStudentReply(
            Reply(Post(App::EasySignInBody(kAppId, id, password, easy_id, easy_password))));
    }
    // A refused sign-in must also arrive with status 200, because the refusal is told by the
    // fields of the body. The check is an EXPECT because an ASSERT can't be used in a function
    // that returns a value.
    static App::SignInReply Reply(const HttpReply& reply) {
        EXPECT_EQ(reply.status, 200);
        ReplyMap map;
        ParseReplyBody(map, reply.body);
        return map;
    }

    Demo::DemoSite site{{"https://localhost:4431", "http://localhost:4432", kManagement, "12-00-00-20-26",
                         "10000002026", "81-00-00-20-26"},
                        std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages"};
};

TEST_F(DemoSiteTest, StudentSignIns) {
    const struct {
        const char* name;
        std::string id, password;
        StudentOutcome::Kind kind;
    } cases[] = {
        {"demo account", Demo::kStudentId, Demo::kStudentPassword, StudentOutcome::Kind::kLoadUrl},
        {"wrong password", Demo::kStudentId, "wrong", StudentOutcome::Kind::kFailed},
        {"password in another case", Demo::kStudentId, "LEARN", StudentOutcome::Kind::kFailed},
        {"unknown account", "nobody", Demo::kStudentPassword, StudentOutcome::Kind::kFailed},
        {"empty fields", "", "", StudentOutcome::Kind::kFailed},
    };
    for (const auto& c : cases) {
        const StudentOutcome outcome = StudentSignIn(c.id, c.password);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        // A wrong password and an unknown account must give the same text, so the reply does not
        // tell which of the two was wrong.
        if (c.kind == StudentOutcome::Kind::kFailed) {
            EXPECT_EQ(outcome.text, Demo::kWrongPasswordText) << c.name;
        } else {
            EXPECT_EQ(outcome.url, "https://localhost:4431/student.html") << c.name;
            EXPECT_FALSE(outcome.school_id.empty()) << c.name;
        }
    }
}

TEST_F(DemoSiteTest, EasySignInIsSetUpThenFinishedByTheBrowsersFormPost) {
    // Only with the existing account's right password, and never over a Tolvane ID.
    EXPECT_EQ(EasySetup(Demo::kStudentId, "wrong", "sam", "pw").kind, StudentOutcome::Kind::kFailed);
    EXPECT_EQ(EasySetup(Demo::kStudentId, Demo::kStudentPassword, Demo::kStudentId, "pw").kind,
              StudentOutcome::Kind::kFailed);
    // The first refused setup above used exactly this ID and password, so a failure here shows
    // that a refused setup stores no account.
    EXPECT_EQ(StudentSignIn("sam", "pw").kind, StudentOutcome::Kind::kFailed) << "not set up yet";

    // The password holds the separators of a form body. Sent unescaped, it would split into the
    // password "p" and a further field "w" with the value "1", and the sign-ins below would no
    // longer match.
    EXPECT_NE(EasySetup(Demo::kStudentId, Demo::kStudentPassword, "sam", "p&w=1").kind,
              StudentOutcome::Kind::kFailed);
    // An easy sign-in is answered with kFormPost, where the demo account got kLoadUrl: the browser
    // still has to post a form of its own, which the next step imitates.
    EXPECT_EQ(StudentSignIn("sam", "p&w=1").kind, StudentOutcome::Kind::kFormPost);
    EXPECT_EQ(StudentSignIn("sam", "p&w").kind, StudentOutcome::Kind::kFailed);

    // The browser's form goes to the same handler but is answered with an HTML page, so the body
    // is searched directly and not passed through Reply.
    const HttpReply page = Post(App::BrowserSignInBody("sam", "p&w=1", "demo-school"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Student home"), std::string::npos);
    EXPECT_NE(Post(App::BrowserSignInBody("sam", "wrong", "")).body.find("Sign in failed"),
              std::string::npos);
}

TEST_F(DemoSiteTest, TokenSignInNamesASessionOfTheManagementServer) {
    const App::TokenOutcome first = App::ReadTokenReply(Reply(site.TokenSignIn(HttpRequest{})), kManagement);
    // An ASSERT, since the link and start location checked next mean something only when the reply
    // was accepted.
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.link.kind, Varnock::kVaultLinkSession);
    EXPECT_EQ(first.link.port, 4433);
    EXPECT_EQ(first.start_location, "https://localhost:4431/teacher.html");
    const App::TokenOutcome second = App::ReadTokenReply(Reply(site.TokenSignIn(HttpRequest{})), kManagement);
    EXPECT_NE(first.link.value, second.link.value) << "each sign-in gets its own session code";
}

TEST_F(DemoSiteTest, UpdateEndpointOffersNothingNewer) {
    const auto reply = ParseVersionReply(site.Version(HttpRequest{}).body);
    UpdateOffer offer;
    EXPECT_FALSE(ChooseUpdate(reply, App::kAppVersion, offer));
    // Guards the check above: a reply that could not be read would offer nothing either. Both
    // together hold the demo's version to the program's own, newer than kAppVersion - 1 but not
    // newer than kAppVersion.
    EXPECT_TRUE(ChooseUpdate(reply, App::kAppVersion - 1, offer))
        << "a complete reply: only the version decides";
}

TEST_F(DemoSiteTest, PagesAreFilledInAndOnlyFromTheirFolder) {
    const HttpReply teacher = site.Page("teacher.html");
    ASSERT_EQ(teacher.status, 200);
    // Looks for the bare character, so a page that used @ in ordinary text, such as a mail
    // address, would fail here too.
    EXPECT_EQ(teacher.body.find('@'), std::string::npos) << "a placeholder is left";
    EXPECT_NE(teacher.body.find("vnv://localhost:4433/10000002026"), std::string::npos);
    // Every vnv link names the management server.
    const std::string link = "href=\"vnv://";
    for (size_t at = teacher.body.find(link); at != std::string::npos; at = teacher.body.find(link, at + 1))
        EXPECT_EQ(teacher.body.compare(at + 6, 20, "vnv://localhost:4433"), 0) << teacher.body.substr(at, 40);
    for (const char* name : {"student.html", "popup.html", "closing.html", "live.html", "index.html"})
        EXPECT_EQ(site.Page(name).status, 200) << name;
    // A page is asked for by its bare file name: steps to the parent folder, a dot name, an empty
    // name and a name with a folder in it get the same 404 as a file that does not exist.
    for (const char* name : {"../CMakeLists.txt", "..", ".hidden", "missing.html", "", "pages/student.html"})
        EXPECT_EQ(site.Page(name).status, 404) << name;
}

TEST_F(DemoSiteTest, SoftTokenLinksAskThisComputerForASoftTokenOfTheManagementServer) {
    const std::string body = site.Page("teacher.html").body;
    std::vector<Varnock::SoftTokenMode> modes;
    const std::string href = "href=\"";
    for (size_t at = body.find(href); at != std::string::npos; at = body.find(href, at + 1)) {
        const size_t start = at + href.size();
        std::string url = body.substr(start, body.find('"', start) - start);
        // Undoes the HTML escaping as a browser would before following the link. The search
        // resumes after the new "&", so one level is decoded: "&amp;amp;" becomes "&amp;" and
        // stays so.
        for (size_t amp = url.find("&amp;"); amp != std::string::npos; amp = url.find("&amp;", amp + 1))
            url.replace(amp, 5, "&");
        const Varnock::VaultLink link = Varnock::ParseVaultLink(url);
        // The loop visits each href of the page, ordinary web links included, so other kinds are
        // passed over here.
        if (link.kind != Varnock::kVaultLinkSoftToken) continue;
        EXPECT_EQ(link.host + ":" + std::to_string(link.port), kManagement) << url;
        const Varnock::SoftTokenRequest request = Varnock::ParseSoftTokenValue(link.value);
        EXPECT_EQ(request.result, 0) << url;
        modes.push_back(request.mode);
    }
    // The whole list is compared, so the number of soft token links and their order on the page
    // both count. Adding or swapping one means changing this list.
    EXPECT_EQ(modes, (std::vector<Varnock::SoftTokenMode>{Varnock::kSoftTokenStoreDecides,
                                                          Varnock::kSoftTokenResetRequired}));
}

TEST_F(DemoSiteTest, DemoLinksCallTheSwitchThenGoBackToTheTeacherPage) {
    std::vector<std::string> calls;
    std::string failure;
    // The switch captures the two locals by reference, so it returns whatever failure holds when a
    // request comes in. An empty text means success, and any other text is the reason shown with
    // status 503.
    const auto useSwitch = [&] {
        site.SetDemoSwitch([&](const std::string& action) {
            calls.push_back(action);
            return failure;
        });
    };
    // The action handed to the switch is the path after "/demo/". The 404 rows expect no calls, so
    // an unknown action must be turned away before the switch runs, and "plug-master-now" shows
    // that a known beginning is not enough.
    const struct {
        const char* name;
        std::string path;
        bool withSwitch;
        std::string failure;
        int status;
        std::vector<std::string> calls;
        std::string shown;  // in the body, or the Location of a redirect
    } cases[] = {
        {"plug",
         "/demo/plug-master",
         true,
         "",
         303,
         {"plug-master"},
         "https://localhost:4431/teacher.html#plug-master"},
        {"unplug",
         "/demo/unplug-master",
         true,
         "",
         303,
         {"unplug-master"},
         "https://localhost:4431/teacher.html#unplug-master"},
        {"the teacher token out",
         "/demo/unplug-teacher",
         true,
         "",
         303,
         {"unplug-teacher"},
         "https://localhost:4431/teacher.html#unplug-teacher"},
        {"the cleared token in",
         "/demo/plug-cleared",
         true,
         "",
         303,
         {"plug-cleared"},
         "https://localhost:4431/teacher.html#plug-cleared"},
        {"the registered token in",
         "/demo/plug-registered",
         true,
         "",
         303,
         {"plug-registered"},
         "https://localhost:4431/teacher.html#plug-registered"},
        {"the school's Master",
         "/demo/serve-policy-requests",
         true,
         "",
         303,
         {"serve-policy-requests"},
         "https://localhost:4431/teacher.html#serve-policy-requests"},
        {"the switch fails",
         "/demo/plug-master",
         true,
         "no <reader>",
         503,
         {"plug-master"},
         "no &lt;reader&gt;."},
        {"no switch", "/demo/plug-master", false, "", 503, {}, "private smart-card service"},
        {"another path", "/demo/plug-master-now", true, "", 404, {}, "Not found"},
        {"a token the demo lacks", "/demo/plug-grandmaster", true, "", 404, {}, "Not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        failure = c.failure;
        if (c.withSwitch) {
            useSwitch();
        } else {
            // The rows share one site, so the switch installed by an earlier row has to be taken
            // out again.
            site.SetDemoSwitch(nullptr);
        }
        HttpRequest request;
        request.method = "GET";
        request.path = request.target = c.path;
        const HttpReply reply = site.Action(request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(calls, c.calls);
        if (c.status == 303) {
            // Compares the whole header list, so the redirect may carry Location and nothing else.
            EXPECT_EQ(reply.headers, (Testkit::HttpHeaders{{"Location", c.shown}}));
        } else {
            // The GET reply is an HTML page, so the reason is expected in escaped form: "no
            // <reader>" appears as "no &lt;reader&gt;.".
            EXPECT_NE(reply.body.find(c.shown), std::string::npos) << reply.body;
            EXPECT_EQ(reply.body.find('@'), std::string::npos) << "a placeholder is left";
        }
        // The page's script asks with POST and stays on the page: no
        // redirect, the reason as plain text.
        calls.clear();
        request.method = "POST";
        const HttpReply inPlace = site.Action(request);
        EXPECT_EQ(calls, c.calls);
        // Success turns from 303 into 204, while 404 and 503 stay as they were for GET.
        EXPECT_EQ(inPlace.status, c.status == 303 ? 204 : c.status);
        EXPECT_TRUE(inPlace.headers.empty() || inPlace.headers[0].first != "Location");
        // The row without a switch also gives 503 but has an empty failure text, so it is left
        // out. The body must equal the reason exactly, with "<" unescaped.
        if (c.status == 503 && c.withSwitch) {
            EXPECT_EQ(inPlace.body, c.failure);
        }
    }
}

TEST_F(DemoSiteTest, TeacherPageLinksTheMasterSwitchAndTheMastersScreens) {
    const std::string body = site.Page("teacher.html").body;
    // These are matched against the page's source, so "&amp;" stays escaped here, unlike in the
    // soft token test, which decodes it first.
    for (const char* link :
         {"href=\"https://localhost:4431/demo/plug-master\"",
          "href=\"https://localhost:4431/demo/unplug-master\"",
          "href=\"https://localhost:4431/demo/plug-teacher\"",
          "href=\"https://localhost:4431/demo/unplug-teacher\"",
          "href=\"https://localhost:4431/demo/plug-cleared\"",
          "href=\"https://localhost:4431/demo/plug-registered\"",
          "href=\"https://localhost:4431/demo/serve-policy-requests\"", "href=\"vnv://localhost:4433/?ui=1\"",
          "href=\"vnv://localhost:4433/?ui=11&amp;id=12-00-00-20-26&amp;client_id=81-00-00-20-26\""})
        EXPECT_NE(body.find(link), std::string::npos) << link;
    // Each switch's redirect comes back to its own link; the page's script
    // says on the line's note row what the switch did.
    for (const char* action : {"plug-master", "unplug-master", "plug-teacher", "unplug-teacher", "plug-cleared",
                               "unplug-cleared", "plug-registered", "unplug-registered", "serve-policy-requests"}) {
        // The id equals the fragment of the redirect, so "#plug-master" lands on this link. The
        // closing quote keeps a longer id from matching.
        const size_t link = body.find(std::string("<a id=\"") + action + "\"");
        ASSERT_NE(link, std::string::npos) << action;
        // Finding data-done before the next ">" places it inside this same tag. A missing
        // attribute gives npos, the largest value, so the comparison fails as it should.
        EXPECT_LT(body.find("data-done=\"Done: ", link), body.find(">", link)) << action;
        EXPECT_LT(body.find("<span class=\"done\"></span>", link), body.find("</li>", link)) << action;
    }
}

}  // namespace
