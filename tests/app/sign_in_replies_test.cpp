// Request bodies and the meaning of the sign-in server's replies.
#include "app/sign_in_replies.h"

#include <gtest/gtest.h>

namespace {

using App::SignInReply;
using Kind = App::StudentOutcome::Kind;

// Unencoded, the & and = in the school "S 1&x=2" would start a further field named x; encoded, the
// value stays in one piece as S+1%26x%3D2. An empty school still sends its key.
TEST(SignInReplies, BodiesAreFormEncodedSchoolToo) {
    EXPECT_EQ(App::StudentSignInBody("100000000018", "kim&co", "p=+ \xc3\xa9", "S 1&x=2"),
              "app=100000000018&TolvaneID=kim%26co&Password=p%3D%2B+%C3%A9&SchoolID=S+1%26x%3D2");
    EXPECT_EQ(App::StudentSignInBody("100000000018", "T1", "pw", ""),
              "app=100000000018&TolvaneID=T1&Password=pw&SchoolID=");
    // The browser's form leaves out the app field that the program's own request carries.
    EXPECT_EQ(App::BrowserSignInBody("T1", "a b", "Sch/1"), "TolvaneID=T1&Password=a+b&SchoolID=Sch%2F1");
    EXPECT_EQ(
        App::EasySignInBody("100000000018", "T1", "old pw", "kim", "n&w"),
        "app=100000000018&command=easysignin&TolvaneID=T1&Password=old+pw&EasyID=kim&EasyPassword=n%26w");
}

// Fixes the order of the decisions: a message means failure even beside a URL, then a missing URL
// means failure, then an http or https address is loaded, and any other URL, even an empty one,
// leads to the form post.
TEST(SignInReplies, StudentReplyTable) {
    struct Case {
        const char* name;
        SignInReply reply;
        Kind kind;
        std::string text;
        std::string url;
        std::string school;
    };
    const Case cases[] = {
        {"no reply", {}, Kind::kFailed, "There was an error connecting to the server.", "", ""},
        {"message only", {{"Message", "Wrong password."}}, Kind::kFailed, "Wrong password.", "", ""},
        {"message and URL",
         {{"Message", "Locked."}, {"URL", "https://x/"}},
         Kind::kFailed,
         "Locked.",
         "",
         ""},
        {"no URL, no message",
         {{"SchoolID", "S1"}},
         Kind::kFailed,
         "There was an error connecting to the server.",
         "",
         ""},
        {"http URL",
         {{"URL", "http://www.tolvane.test/home"}},
         Kind::kLoadUrl,
         "",
         "http://www.tolvane.test/home",
         ""},
        {"https URL with school",
         {{"URL", "https://a/"}, {"SchoolID", "S7"}},
         Kind::kLoadUrl,
         "",
         "https://a/",
         "S7"},
        {"empty URL posts the form", {{"URL", ""}, {"SchoolID", ""}}, Kind::kFormPost, "", "", ""},
        {"other URL posts the form",
         {{"URL", "/relative"}, {"SchoolID", "S2"}},
         Kind::kFormPost,
         "",
         "",
         "S2"},
    };
    for (const Case& c : cases) {
        App::StudentOutcome outcome = App::ReadStudentReply(c.reply);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        // Fields that do not belong to the outcome stay empty: text is filled only for a failure
        // and url only for kLoadUrl.
        EXPECT_EQ(outcome.text, c.text) << c.name;
        EXPECT_EQ(outcome.url, c.url) << c.name;
        // A refused reply gives up its school too: "no URL, no message" names S1, yet the outcome
        // holds none, so a caller cannot store it.
        EXPECT_EQ(outcome.school_id, c.school) << c.name;
    }
}

// A session code is twelve hex digits beginning with 02. The bad rows each break one thing:
// 02012345678 is one digit short, 010123456789 begins wrongly, and 02012345678Z has the right
// length but ends in a letter that is not hex.
TEST(SignInReplies, TokenReplyTable) {
    struct Case {
        const char* name;
        SignInReply reply;
        std::string management;
        bool ok;
    };
    const std::string loc = "https://www.tolvane.test/teacher";
    // The management host comes from the program and not from the reply, and it is checked as
    // well: a host with a port is accepted, while an empty one or "bad host/x" fails although the
    // reply itself is good.
    const Case cases[] = {
        {"good", {{"SID", "020123456789"}, {"SSLOCATION", loc}}, "vault.tolvane.test", true},
        {"good with port", {{"SID", "02ABCDEF0123"}, {"SSLOCATION", loc}}, "localhost:4443", true},
        {"empty map", {}, "vault.tolvane.test", false},
        {"SID without location", {{"SID", "020123456789"}}, "vault.tolvane.test", false},
        {"location without SID", {{"SSLOCATION", loc}}, "vault.tolvane.test", false},
        {"SID of 11", {{"SID", "02012345678"}, {"SSLOCATION", loc}}, "vault.tolvane.test", false},
        {"SID beginning 01", {{"SID", "010123456789"}, {"SSLOCATION", loc}}, "vault.tolvane.test", false},
        {"SID carrying more",
         {{"SID", "020123456789&id=1234567890"}, {"SSLOCATION", loc}},
         "vault.tolvane.test",
         false},
        {"SID not hex", {{"SID", "02012345678Z"}, {"SSLOCATION", loc}}, "vault.tolvane.test", false},
        {"no management host", {{"SID", "020123456789"}, {"SSLOCATION", loc}}, "", false},
        {"management host no link can name",
         {{"SID", "020123456789"}, {"SSLOCATION", loc}},
         "bad host/x",
         false},
    };
    for (const Case& c : cases) {
        App::TokenOutcome outcome = App::ReadTokenReply(c.reply, c.management);
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        // For a refused reply only ok is checked, so callers must test it before using the link or
        // the location.
        if (!c.ok) continue;
        EXPECT_EQ(outcome.link.kind, Varnock::kVaultLinkSession) << c.name;
        // at() would throw for a missing key, but the rows that get this far have a SID. The code
        // must enter the link unchanged.
        EXPECT_EQ(outcome.link.value, c.reply.at("SID")) << c.name;
        EXPECT_EQ(outcome.link.soft_session, 0) << c.name;
        EXPECT_EQ(outcome.start_location, loc) << c.name;
    }
}

}  // namespace
