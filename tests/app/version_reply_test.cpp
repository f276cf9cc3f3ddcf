// The update server's version reply, the update decision, the digest codec
// and the addresses built from the reply.
#include "app/version_reply.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/https_target.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// A key runs up to the next =, a value up to the next & or line feed, and both are percent-decoded
// after the split. That is why "junk&version=19" gives the key "junk&version", while "a=b"
// survives whole as a value. In a value + becomes a blank and %41b becomes "Ab".
TEST(ParseVersionReply, Table) {
    const struct {
        const char* name;
        std::string text;
        Pairs pairs;
    } cases[] = {
        {"ampersands",
         "version=19&host=dl.example&path=/a&hash=ab",
         {{"version", "19"}, {"host", "dl.example"}, {"path", "/a"}, {"hash", "ab"}}},
        {"line feeds", "version=19\nhost=h\npath=/p\n", {{"version", "19"}, {"host", "h"}, {"path", "/p"}}},
        {"both separators", "version=19\nhost=h&path=/p", {{"version", "19"}, {"host", "h"}, {"path", "/p"}}},
        {"encoded slash decodes, next pair unaffected",
         "path=%2Fdl%2Fnew+app.bin&hash=%41b",
         {{"path", "/dl/new app.bin"}, {"hash", "Ab"}}},
        {"repeated key keeps the last", "version=19&version=17", {{"version", "17"}}},
        {"encoded key", "ver%73ion=20", {{"version", "20"}}},
        {"text without = before a pair joins its key", "junk&version=19", {{"junk&version", "19"}}},
        {"value holding =", "hash=a=b&x=1", {{"hash", "a=b"}, {"x", "1"}}},
        {"carriage return stays in the value", "version=19\r\n", {{"version", "19\r"}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseVersionReply(c.text), c.pairs) << c.name;
}

// Host, path and hash must all be present, and the whole number at the start of the version must
// exceed 18. "18.5" counts as 18 and is not newer.
TEST(ChooseUpdate, OnlyACompleteReplyAboveOurVersion) {
    const std::string hash(64, 'a');
    const struct {
        const char* name;
        Pairs reply;
        bool chosen;
    } cases[] = {
        {"18 is ours", {{"version", "18"}, {"host", "h"}, {"path", "/p"}, {"hash", hash}}, false},
        {"18.5 is still 18", {{"version", "18.5"}, {"host", "h"}, {"path", "/p"}, {"hash", hash}}, false},
        {"19 is newer", {{"version", "19"}, {"host", "h"}, {"path", "/p"}, {"hash", hash}}, true},
        {"19.1 is newer", {{"version", "19.1"}, {"host", "h"}, {"path", "/p"}, {"hash", hash}}, true},
        {"no hash", {{"version", "19"}, {"host", "h"}, {"path", "/p"}}, false},
        {"no host", {{"version", "19"}, {"path", "/p"}, {"hash", hash}}, false},
        {"no digits", {{"version", "new"}, {"host", "h"}, {"path", "/p"}, {"hash", hash}}, false},
    };
    for (const auto& c : cases) {
        UpdateOffer offer;
        EXPECT_EQ(ChooseUpdate(c.reply, 18, offer), c.chosen) << c.name;
        if (c.chosen) {
            // The offer keeps the version as sent: "19.1" is compared as 19 but stays "19.1" in
            // the text.
            EXPECT_EQ(offer.version, c.reply.at("version")) << c.name;
        }
    }
}

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "18.5" gives 18. Without digits the result is 0, which is below any real version. A
// number too large for an int stops at the largest one, 2147483647.
TEST(LeadingVersionNumber, ReadsLikeAtoi) {
    EXPECT_EQ(LeadingVersionNumber("19"), 19);
    EXPECT_EQ(LeadingVersionNumber("18.5"), 18);
    EXPECT_EQ(LeadingVersionNumber(" 20b"), 20);
    EXPECT_EQ(LeadingVersionNumber("-3"), -3);
    EXPECT_EQ(LeadingVersionNumber(""), 0);
    EXPECT_EQ(LeadingVersionNumber("99999999999999999999"), 2147483647);
}

// The result counts the pairs in the text, not the bytes written: "010203" into two bytes returns
// 3 and stores 01 02, so a caller can tell that the text was too long. An odd text is completed
// with a 0, so "abc" reads as AB C0. One bad digit gives 0 and leaves only zeros, even where
// earlier digits were good.
TEST(HexToBytes, Table) {
    const struct {
        const char* name;
        std::string text;
        size_t size;
        size_t result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"both letter cases", "0aFf", 4, 2, {0x0A, 0xFF, 0, 0}},
        {"odd length gets a trailing 0", "abc", 2, 2, {0xAB, 0xC0}},
        {"exactly full", "0102", 2, 2, {1, 2}},
        {"more pairs than fit", "010203", 2, 3, {1, 2}},
        {"empty", "", 2, 0, {0, 0}},
        {"not a digit", "0g", 2, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        // The 0xEE filling shows that bytes without a pair are set to zero and not left as they
        // were.
        std::vector<uint8_t> buffer(c.size, 0xEE);
        EXPECT_EQ(HexToBytes(buffer.data(), buffer.size(), c.text), c.result) << c.name;
        EXPECT_EQ(buffer, c.bytes) << c.name;
    }
    // A 63-digit digest is completed to 64 before it is decoded.
    uint8_t digest[32];
    EXPECT_EQ(HexToBytes(digest, sizeof(digest), std::string(63, 'f')), 32u);
    EXPECT_EQ(digest[31], 0xF0);
}

// The server must be a plain host with an optional port, and 443 is filled in when it is missing.
// The path must start with a slash and hold no control bytes, since a line feed would start a
// header of its own. A ? passes through to begin the query, while # is encoded as %23 so that it
// does not cut the path off as a fragment.
TEST(MakeHttpsTarget, Table) {
    const struct {
        const char* name;
        const char* server;
        const char* object;
        const char* url;  // null: refused
    } cases[] = {
        {"default port", "dl.example.com", "/a/b.exe?x=1", "https://dl.example.com:443/a/b.exe?x=1"},
        {"own port", "localhost:8443", "/p", "https://localhost:8443/p"},
        {"space, # and UTF-8 are encoded", "h", "/a b#c\xC3\xA9", "https://h:443/a%20b%23c%C3%A9"},
        {"path without slash", "h", "p", nullptr},
        {"empty path", "h", "", nullptr},
        {"line feed in the path", "h", "/p\nHost: x", nullptr},
        {"DEL in the path", "h", "/p\x7F", nullptr},
        {"host with a path", "h/x", "/p", nullptr},
        {"host with user", "u@h", "/p", nullptr},
        {"bad port", "h:0", "/p", nullptr},
        {"empty host", "", "/p", nullptr},
    };
    for (const auto& c : cases) {
        HttpsTarget target;
        bool made = MakeHttpsTarget(c.server, c.object, target);
        EXPECT_EQ(made, c.url != nullptr) << c.name;
        // A refused target has no URL to compare.
        if (made && c.url != nullptr) {
            EXPECT_EQ(target.url, c.url) << c.name;
        }
    }
}

}  // namespace
