/*
 * Answers the demo's web requests: Install binds each route to a handler, and the handlers reply
 * from an account table in memory, from page templates or through the demo switch. Form bodies
 * enter through ReadForm and JSON replies leave through FlatJson, while pages are filled in by
 * Page. Two separate locks are used, mutex_ for the accounts and switchMutex_ for the switch, so a
 * slow switch does not hold up sign-ins.
 */
#include "testkit/demo/demo_site.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>

#include "account/service/url_form.h"

namespace Demo {

namespace {

constexpr char kSchoolId[] = "demo-school";

// A missing file and an empty one both give an empty string. Page answers 404 for such a template,
// but a missing stylesheet only leaves the page unstyled.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on behind the inserted text, so a value that contains its own marker is not
// expanded again. The marker must not be empty, or it would be found at every position and the
// loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Text placed into a page.
std::string HtmlEscape(const std::string& text) {
    // Building a new string character by character keeps the ampersand of an inserted entity from
    // being escaped a second time. Both kinds of quote are replaced, so the text also fits inside
    // an attribute.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// "02" and ten hexadecimal digits: the session code the management server expects.
std::string NewSessionCode() {
    // One generator serves all callers, and drawing a number changes its state, so the lock covers
    // requests that arrive at the same time.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    char code[16];
    // The mask keeps 40 bits, which is at most ten digits, and the format pads shorter numbers:
    // 0x2A gives 02000000002A. Twelve characters and the final null fit the 16 bytes.
    std::snprintf(code, sizeof code, "02%010llX",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFull));
    return code;
}

Testkit::HttpReply Html(int status, std::string body) {
    return Testkit::HttpReply::Text(status, std::move(body), "text/html; charset=utf-8");
}

}  // namespace

std::map<std::string, std::string> ReadForm(const std::string& body) {
    std::map<std::string, std::string> form;
    size_t start = 0;
    // The last field has no & behind it, so its end is the end of the body, and the next start
    // then lies past it and stops the loop. An empty body gives one empty pair, which is skipped.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (!pair.empty()) {
            // The pair is split at its first = before decoding, so an encoded = or & stays part of
            // the text. For example, x=1=2 gives x the value 1=2, and a field without = gets an
            // empty value.
            form[UrlFormDecode(pair.substr(0, equals))] =
                equals == std::string::npos ? std::string() : UrlFormDecode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return form;
}

std::string FlatJson(const std::map<std::string, std::string>& values) {
    std::string json = "{";
    for (const auto& [key, value] : values) {
        // More than the opening brace means that a pair is already there, so a comma is due.
        if (json.size() > 1) json += ",";
        // Key and value go through the same escaping; comparing the pointers tells which one was
        // just written and needs the colon.
        for (const std::string* text : {&key, &value}) {
            json += '"';
            // Unsigned, so that the bytes of UTF-8 text, 0x80 and above, are not taken for
            // negative numbers and escaped as control characters.
            for (unsigned char c : *text) {
                if (c == '"' || c == '\\') {
                    json += '\\';
                    json += static_cast<char>(c);
                } else if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    json += escaped;
                } else {
                    json += static_cast<char>(c);
                }
            }
            json += '"';
            if (text == &key) json += ":";
        }
    }
    return json + "}";
}

DemoSite::DemoSite(SiteAddresses addresses, std::string pages)
    : addresses_(std::move(addresses)), pages_(std::move(pages)) {
    // The one account that exists from the start, with a full ID instead of an easy one. EasySetup
    // adds others, which live only as long as this object.
    accounts_[kStudentId] = {kStudentPassword, "Sam Student", false};
}

// The routes keep a pointer to this object, so it must stay alive as long as either server can
// still call them.
void DemoSite::Install(Testkit::HttpsTestServer& signin, Testkit::HttpsTestServer& live,
                       std::function<void(const std::string&)> log) {
    using Testkit::HttpReply;
    using Testkit::HttpRequest;
    // Wraps a handler so that its request is logged once the reply, and with it the status, is
    // known. Both are captured by value because the routes outlive this call.
    auto logged = [log](auto handler) {
        return [log, handler](const HttpRequest& request) {
            HttpReply reply = handler(request);
            if (log) log(request.method + " " + request.path + " " + std::to_string(reply.status));
            return reply;
        };
    };
    signin.Handle("POST", "/Lib_PHP/login.php", logged([this](const HttpRequest& r) { return SignIn(r); }));
    signin.Handle("GET", "/Lib_PHP/VarnockAutoSignIn.php",
                  logged([this](const HttpRequest& r) { return TokenSignIn(r); }));
    signin.Handle("GET", "/support/AppVersion/WindowsAppVersion.php",
                  logged([this](const HttpRequest& r) { return Version(r); }));
    signin.Handle("POST", "/loaded", logged([](const HttpRequest&) { return HttpReply::Text(204, ""); }));
    signin.Handle("GET", "/demo/*", logged([this](const HttpRequest& r) { return Action(r); }));
    signin.Handle("POST", "/demo/*", logged([this](const HttpRequest& r) { return Action(r); }));
    // The path without its leading slash names the template, so /student.html reads student.html.
    // Page decides whether the name is acceptable.
    signin.Handle("GET", "/*", logged([this](const HttpRequest& r) {
                      std::string name = r.path.substr(1);
                      if (name.empty()) name = "index.html";
                      return Page(name);
                  }));
    live.Handle("GET", "/LiveSession.php", logged([this](const HttpRequest&) { return Page("live.html"); }));
    live.Handle("GET", "/*", logged([](const HttpRequest&) { return Html(404, "Not found\n"); }));
}

// Takes mutex_ itself, so a caller must not hold it. An unknown ID and a wrong password give the
// same empty result, which is why each account needs a display name that is not empty.
std::string DemoSite::Check(const std::string& id, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = accounts_.find(id);
    if (found == accounts_.end() || found->second.password != password) return {};
    return found->second.name;
}

Testkit::HttpReply DemoSite::SignIn(const Testkit::HttpRequest& request) {
    const std::map<std::string, std::string> form = ReadForm(request.body);
    // The program's own requests name the application; the browser's form post does not.
    if (form.count("app") == 0) return BrowserSignIn(form);
    auto command = form.find("command");
    if (command != form.end() && command->second == "easysignin") return EasySetup(form);
    return StudentSignIn(form);
}

// A refused sign-in is still status 200; a Message field in place of URL and SchoolID marks it.
// Missing fields count as empty and fail the check.
Testkit::HttpReply DemoSite::StudentSignIn(const std::map<std::string, std::string>& form) {
    auto field = [&form](const char* key) {
        auto found = form.find(key);
        return found == form.end() ? std::string() : found->second;
    };
    const std::string id = field("TolvaneID");
    if (Check(id, field("Password")).empty())
        return Testkit::HttpReply::Json(200, FlatJson({{"Message", kWrongPasswordText}}));
    bool easy = false;
    {
        // Check has released the lock by now, so it is taken again. The lookup adds no entry,
        // since the ID was just found and accounts are not removed.
        std::lock_guard<std::mutex> lock(mutex_);
        easy = accounts_[id].easy;
    }
    // An easy sign-in finishes with the browser's form post; a Tolvane ID
    // gets its home page straight away.
    const std::string url = easy ? "" : addresses_.signin_base + "/student.html";
    return Testkit::HttpReply::Json(200, FlatJson({{"URL", url}, {"SchoolID", kSchoolId}}));
}

// The caller proves an existing account first, and the new easy account takes over its display
// name.
Testkit::HttpReply DemoSite::EasySetup(const std::map<std::string, std::string>& form) {
    auto field = [&form](const char* key) {
        auto found = form.find(key);
        return found == form.end() ? std::string() : found->second;
    };
    const std::string name = Check(field("TolvaneID"), field("Password"));
    if (name.empty()) return Testkit::HttpReply::Json(200, FlatJson({{"Message", kWrongPasswordText}}));
    const std::string easy_id = field("EasyID");
    const std::string easy_password = field("EasyPassword");
    if (easy_id.empty() || easy_password.empty())
        return Testkit::HttpReply::Json(200,
                                        FlatJson({{"Message", "Please choose a user name and a password."}}));
    // Held from the lookup to the insertion, so that two setups cannot both find the same name
    // free. Check must have returned before this, as it takes the same lock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto taken = accounts_.find(easy_id);
    // Only full IDs are protected, so asking for the name student is refused. An easy name that
    // exists already gets the new password and display name.
    if (taken != accounts_.end() && !taken->second.easy)
        return Testkit::HttpReply::Json(
            200, FlatJson({{"Message", "That user name is taken. Please choose another."}}));
    accounts_[easy_id] = {easy_password, name, true};
    return Testkit::HttpReply::Json(200, FlatJson({{"URL", ""}, {"SchoolID", kSchoolId}}));
}

// The browser shows the reply itself, so both outcomes are pages instead of JSON. A missing field
// is treated like a wrong password.
Testkit::HttpReply DemoSite::BrowserSignIn(const std::map<std::string, std::string>& form) {
    auto id = form.find("TolvaneID");
    auto password = form.find("Password");
    const std::string name =
        id == form.end() || password == form.end() ? std::string() : Check(id->second, password->second);
    if (name.empty()) return Page("signin-failed.html");
    return Page("student.html", name);
}

// The request is not looked at: each call gets a new session code and the teacher page as its
// start page.
Testkit::HttpReply DemoSite::TokenSignIn(const Testkit::HttpRequest&) {
    return Testkit::HttpReply::Json(
        200, FlatJson({{"SID", NewSessionCode()}, {"SSLOCATION", addresses_.signin_base + "/teacher.html"}}));
}

Testkit::HttpReply DemoSite::Version(const Testkit::HttpRequest&) const {
    // A whole reply, so that the version alone decides: the program's own, nothing to download.
    std::string host = addresses_.signin_base.substr(addresses_.signin_base.find("//") + 2);
    return Testkit::HttpReply::Text(
        200, "version=" + std::to_string(kDemoAppVersion) + "&host=" + host +
                 "&path=/support/AppVersion/tolvane&hash=" + std::string(64, '0') + "\n");
}

// Whole names are compared, so plug-master passes while plug- alone or plug-other does not. Action
// relies on this before it hands the text to the switch or puts it into a redirect.
bool IsDemoAction(const std::string& action) {
    if (action == "serve-policy-requests") return true;
    for (const char* name : {"teacher", "master", "cleared", "registered"}) {
        if (action == std::string("plug-") + name || action == std::string("unplug-") + name) return true;
    }
    return false;
}

Testkit::HttpReply DemoSite::Action(const Testkit::HttpRequest& request) {
    constexpr std::string_view kPrefix = "/demo/";
    const std::string action = request.path.rfind(kPrefix, 0) == 0 ? request.path.substr(kPrefix.size()) : "";
    if (!IsDemoAction(action)) return Html(404, "Not found\n");
    std::string error;
    {
        // Actions run one at a time, and a long one keeps later ones waiting. The switch must not
        // call SetDemoSwitch itself, which would wait for this same lock. The block ends before
        // any page is built.
        std::lock_guard<std::mutex> lock(switchMutex_);
        error = demoSwitch_
                    ? demoSwitch_(action)
                    : "the demo's tokens need the demo's private smart-card service, which is not running";
    }
    if (request.method == "POST") {
        if (error.empty()) return Testkit::HttpReply::Text(204, "");
        return Testkit::HttpReply::Text(503, error);
    }
    if (error.empty()) {
        // A redirect, so that reloading the teacher page does nothing again;
        // to the link's own line, which then says what was done, instead of
        // the top of the page.
        Testkit::HttpReply reply;
        // 303 makes the browser fetch the new address with GET.
        reply.status = 303;
        reply.headers.emplace_back("Location", addresses_.signin_base + "/teacher.html#" + action);
        return reply;
    }
    // Page leaves the reason marker alone, so it is filled in here, after the other markers, and
    // text in the reason is not expanded. Page also sets its own status, so 503 has to come after
    // it.
    Testkit::HttpReply reply = Page("demo-failed.html");
    ReplaceAll(reply.body, "@REASON@", HtmlEscape(error));
    reply.status = 503;
    return reply;
}

// Once this returns, no call of the previous switch is under way, so what that switch pointed to
// may then be destroyed. An empty switch makes Action report that the tokens are unavailable.
void DemoSite::SetDemoSwitch(DemoSwitch action) {
    std::lock_guard<std::mutex> lock(switchMutex_);
    demoSwitch_ = std::move(action);
}

Testkit::HttpReply DemoSite::Page(const std::string& name, const std::string& user) const {
    // Only plain file names of the pages folder.
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos ||
        name[0] == '.')
        return Html(404, "Not found\n");
    // Read again for each request, so an edited template shows at the next reload. The stylesheet
    // goes in before the addresses, so markers inside it are filled in too.
    std::string page = ReadFile(pages_ + "/" + name);
    if (page.empty()) return Html(404, "Not found\n");
    // Every page shares one stylesheet, placed inline so it needs no request of its own.
    ReplaceAll(page, "@STYLE@", ReadFile(pages_ + "/style.css"));
    ReplaceAll(page, "@SIGNIN@", addresses_.signin_base);
    ReplaceAll(page, "@LIVE@", addresses_.live_base);
    ReplaceAll(page, "@VAULT_SERVER@", addresses_.management);
    ReplaceAll(page, "@TOKEN_ID@", addresses_.token_id);
    ReplaceAll(page, "@VAULT_ID@", addresses_.vault_id);
    ReplaceAll(page, "@MASTER_ID@", addresses_.master_id);
    ReplaceAll(page, "@SOFT_TOKEN_ID@", kDemoSoftTokenId);
    // A session link that carries a server's key job needs a session code of its own.
    ReplaceAll(page, "@SESSION_CODE@", NewSessionCode());
    // Last, so that a marker typed into a display name stays plain text. Pages fetched without a
    // sign-in pass no user and show the built-in student's name.
    ReplaceAll(page, "@USER@", HtmlEscape(user.empty() ? "Sam Student" : user));
    return Html(200, page);
}

}  // namespace Demo
