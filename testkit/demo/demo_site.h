// The demo's sign-in server and service pages: the student and easy sign-ins
// with demo accounts, the token sign-in's session code and start page, the
// update endpoint, and the pages a signed-in user sees (from pages/, with the
// demo's addresses filled in). The sign-in server's answers are decided here
// from the request alone, so they can be checked without a server.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "testkit/https_test_server.h"

namespace Demo {

// What the pages link to.
struct SiteAddresses {
    std::string signin_base;  // "https://localhost:port"
    std::string live_base;    // "http://localhost:port": the live-session page
    std::string management;   // "localhost:port" of the vault and management server
    std::string token_id;     // the simulated token's identifier text
    std::string vault_id;     // the demo vault's identifier text
    std::string master_id;    // the identifier of the Master that manages the token
};

// Does what a link of the teacher page to /demo/ asks, by the path's last
// part: "plug-NAME" or "unplug-NAME" for the demo's tokens (teacher, master,
// cleared, registered), "serve-policy-requests" for the school's Master. ""
// when done, else why not.
using DemoSwitch = std::function<std::string(const std::string& action)>;
// The actions the teacher page's /demo/ links may ask for.
bool IsDemoAction(const std::string& action);

inline constexpr char kStudentId[] = "student";
inline constexpr char kStudentPassword[] = "learn";
// One line: the panel shows its error text on one line only.
inline constexpr char kWrongPasswordText[] = "Wrong Tolvane ID or password.";
// The soft token that the teacher page asks this computer to create or
// reset: ten hexadecimal digits, kind byte F0-FF, as a server assigns one.
inline constexpr char kDemoSoftTokenId[] = "F100002026";
// The version the update endpoint names: the program's own, so nothing is downloaded.
inline constexpr int kDemoAppVersion = 18;

class DemoSite {
public:
    // `pages`: the folder of the page templates.
    DemoSite(SiteAddresses addresses, std::string pages);

    // Installs the routes; `log` (may be empty) is called with one line per request.
    void Install(Testkit::HttpsTestServer& signin, Testkit::HttpsTestServer& live,
                 std::function<void(const std::string&)> log);

    // The sign-in server's answers.
    Testkit::HttpReply SignIn(const Testkit::HttpRequest& request);
    Testkit::HttpReply TokenSignIn(const Testkit::HttpRequest& request);
    Testkit::HttpReply Version(const Testkit::HttpRequest& request) const;
    // The teacher page's /demo/ links (GET /demo/plug-master ...): the
    // switch, then back to the teacher page. Its script asks with POST, and
    // stays where it is: 204, or 503 with the reason as plain text.
    Testkit::HttpReply Action(const Testkit::HttpRequest& request);
    // The switch those links call; without one they tell that the demo's
    // tokens are not available.
    void SetDemoSwitch(DemoSwitch action);
    // A page template with the addresses filled in; 404 when there is none.
    Testkit::HttpReply Page(const std::string& name, const std::string& user = "") const;

private:
    // The account's display name when the pair is known, else "".
    std::string Check(const std::string& id, const std::string& password);
    Testkit::HttpReply StudentSignIn(const std::map<std::string, std::string>& form);
    Testkit::HttpReply EasySetup(const std::map<std::string, std::string>& form);
    Testkit::HttpReply BrowserSignIn(const std::map<std::string, std::string>& form);

    SiteAddresses addresses_;
    std::string pages_;
    std::mutex mutex_;
    // Tolvane ID or easy user name -> password and display name.
    struct Account {
        std::string password;
        std::string name;
        bool easy = false;
    };
    std::map<std::string, Account> accounts_;
    // Held through a switch's call, so that taking the switch away waits
    // for a plug under way.
    std::mutex switchMutex_;
    DemoSwitch demoSwitch_;
};

// Fields of a form body ("a=1&b=2"), decoded; a later field replaces an earlier one.
std::map<std::string, std::string> ReadForm(const std::string& body);
// A flat JSON object of text values.
std::string FlatJson(const std::map<std::string, std::string>& values);

}  // namespace Demo
