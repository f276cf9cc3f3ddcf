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

}  // namespace
