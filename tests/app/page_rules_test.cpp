// The page messages and address rules of the main window's browser.
#include <gtest/gtest.h>

#include "app/page_rules.h"

namespace {

using App::PageMessage;

TEST(PageRules, OnlyMessagesWithTheDocumentsSecretCount) {
    const std::string secret = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string text;
        PageMessage::Kind kind;
        std::string url;
    };
    const Case cases[] = {
        {secret + ":close", PageMessage::kClose, ""},
        {secret + ":open:https://a.test/p", PageMessage::kOpen, "https://a.test/p"},
        {secret + ":link:vnv://v.test/?session=020000000001", PageMessage::kLink,
         "vnv://v.test/?session=020000000001"},
        {secret + ":link:https://a.test/", PageMessage::kNone, ""},  // a link message is a vnv:// address
        {secret + ":closed", PageMessage::kNone, ""},
        {"close", PageMessage::kNone, ""},
        {":close", PageMessage::kNone, ""},
        {std::string(secret.size(), '0') + ":close", PageMessage::kNone, ""},
        {secret.substr(1) + ":close", PageMessage::kNone, ""},
        {secret, PageMessage::kNone, ""},
    };
    for (const Case& c : cases) {
        PageMessage message = App::ReadPageMessage(c.text, secret);
        EXPECT_EQ(message.kind, c.kind) << c.text;
        EXPECT_EQ(message.url, c.url) << c.text;
    }
    // A document without a secret that counts sends nothing.
    EXPECT_EQ(App::ReadPageMessage(":close", "").kind, PageMessage::kNone);
}

TEST(PageRules, OriginsAndAddresses) {
    struct Case {
        const char* referrer;
        const char* document;
        bool same;
    };
    const Case cases[] = {
        {"https://www.a.test/page?x=1", "https://www.a.test/other", true},
        {"https://www.a.test/", "https://WWW.A.TEST/", true},
        {"https://www.a.test:443/", "https://www.a.test/", true},
        {"http://www.a.test/", "https://www.a.test/", false},
        {"https://www.a.test:8443/", "https://www.a.test/", false},
        {"https://b.a.test/", "https://www.a.test/", false},
        {"http://127.0.0.1:8080/frame", "http://localhost:8080/", false},
        {nullptr, "https://www.a.test/", false},
        {"https://www.a.test/", "", false},
        {"about:blank", "about:blank", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::SameOrigin(c.referrer, c.document), c.same)
            << (c.referrer ? c.referrer : "(none)") << " ~ " << c.document;
    }
    EXPECT_EQ(App::NormalUri("https://a.test"), "https://a.test/");
    EXPECT_EQ(App::NormalUri("about:blank"), "about:blank");
    EXPECT_EQ(App::NormalUri("not a uri"), "");
    EXPECT_TRUE(App::IsVaultUri("VNV://v.test/"));
    EXPECT_FALSE(App::IsVaultUri("vnvx://v.test/"));
    EXPECT_FALSE(App::IsVaultUri(nullptr));
}

// Whether a main document is the service's page: its origin alone, against
// the sign-in host and the service's domain as the deployment gives them.
TEST(PageRules, TheServicesPageIsTheOneOfItsOrigin) {
    struct Case {
        const char* uri;
        bool service;
    };
    const Case cases[] = {
        {"https://login.example.test:8443/SignIn/", true},
        {"https://LOGIN.EXAMPLE.TEST:8443/x", true},
        {"https://login.example.test/x", false},      // the sign-in server's port is 8443
        {"http://login.example.test:8443/x", false},  // not https
        {"https://www.example.test:8443/x", false},   // only the sign-in host itself
        {"https://svc.test/", true},                  // the domain itself
        {"https://www.svc.test/class?id=1", true},   // a host under it
        {"https://a.b.svc.test:443/", true},
        {"https://www.svc.test:8443/", false},       // the domain's pages are on 443
        {"http://www.svc.test/", false},
        {"https://www.svc.test.evil.test/", false},
        {"https://evilsvc.test/", false},
        {"https://www.svc.test./", false},
        {"https://user@www.evil.test/?svc.test", false},
        {"blob:https://www.svc.test/0f1e", false},
        {"data:text/html,svc.test", false},
        {"about:blank", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::IsServiceOrigin(c.uri, "login.example.test:8443", "svc.test"), c.service)
            << (c.uri ? c.uri : "(null)");
    }
    // A missing setting matches nothing; a domain may name its port.
    EXPECT_FALSE(App::IsServiceOrigin("https://www.svc.test/", "", ""));
    EXPECT_FALSE(App::IsServiceOrigin("https://localhost/", "", "svc.test"));
    EXPECT_TRUE(App::IsServiceOrigin("https://localhost:4431/p", "localhost:4431", ""));
    EXPECT_FALSE(App::IsServiceOrigin("https://127.0.0.1:4431/p", "localhost:4431", ""));
    EXPECT_TRUE(App::IsServiceOrigin("https://www.svc.test:8443/", "", "svc.test:8443"));
    EXPECT_FALSE(App::IsServiceOrigin("https://www.svc.test/", "", "svc.test/x"));
}

// Who moved the main window or started a download: a frame, as far as the
// request tells.
TEST(PageRules, ANavigationAFrameMayHaveStarted) {
    const std::string shown = "https://www.svc.test/page";
    struct Case {
        const char* referrer;
        bool held_frame;
        bool frame;
    };
    const Case cases[] = {
        {"https://www.svc.test/page", true, false},   // the page itself
        {"https://www.svc.test/", false, false},
        {"https://ads.example.test/", false, true},  // a frame of another origin
        {"https://ads.example.test/", true, true},
        {nullptr, false, false},  // no referrer, never a frame: the page itself
        {nullptr, true, true},    // no referrer on a page with frames: cannot tell
        {"", true, true},
        {"https://www.svc.test", true, false},  // a download's starter, an origin
        {"https://ads.example.test", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::FrameMayHaveStarted(c.referrer, shown, c.held_frame), c.frame)
            << (c.referrer ? c.referrer : "(none)") << " held_frame=" << c.held_frame;
    }
}

TEST(PageRules, TheDocumentThatStartedADownload) {
    struct Case {
        const char* uri;
        const char* referrer;
        std::string starter;
    };
    const Case cases[] = {
        {"https://files.test/a.bin", "https://www.svc.test/page?x", "https://www.svc.test"},
        {"https://files.test/a.bin", "http://127.0.0.1:8080/frame", "http://127.0.0.1:8080"},
        {"blob:https://ads.test:8443/1f2e", nullptr, "https://ads.test:8443"},
        {"blob:null/1f2e", nullptr, ""},
        {"data:text/plain,x", nullptr, ""},
        {"https://files.test/a.bin", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::DownloadStarter(c.uri, c.referrer), c.starter) << (c.uri ? c.uri : "(null)");
    }
}

}  // namespace
