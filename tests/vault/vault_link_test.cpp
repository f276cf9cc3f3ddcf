/*
 * Runs the vault link parser over a table of texts and compares the fields of each result with the
 * row's expected values. An accepted link has a host and a port, and its kind comes from the path
 * unless a known query key replaces it. A refused link gives kind 0, an empty host and port 0.
 * Kind 0 alone does not mean refusal, because a link with an unknown query has it too and keeps
 * its host.
 */
#include "vault/vault_link.h"

#include <gtest/gtest.h>

#include <string>

namespace Varnock {
namespace {

// One row holds a link and the parts expected from it. To cover a new form, add a row; the test
// body needs no change.
struct LinkCase {
    const char* name;
    std::string text;
    // In the table, 1 is a host alone or a token identifier, 2 a folder and 3 a policy identifier.
    // The query keys give 4 for the session forms, 5 for sync, 6 for search, 7 for softtoken and 8
    // for ui.
    int32_t kind;
    const char* host;
    // A link without a port gets 443. The range check must not wrap: 4294967739 is 2^32 + 443,
    // which cut to 32 bits would pass as 443.
    int32_t port;
    // The first path element after decoding, so "a%2Fb" gives segment "a" and rest "/b". Decoding
    // runs once: "a%2541" becomes "a%41" and stays so. A leading token identifier is dropped when
    // a folder follows it.
    const char* segment;
    const char* rest;
    // Holds the identifier, or the text after a known query key. An unknown query is kept whole,
    // as in "what=1".
    const char* value;
    // Set by hw_session, and also by a plain session whose value contains an ampersand. The
    // soft_session form leaves it 0 even with an ampersand.
    uint8_t hardware_session;
    uint8_t soft_session;
};

// kind, host, port, segment, rest, value, hardware flag, soft flag
const LinkCase kLinkCases[] = {
    // Host, port and the path forms.
    {"scheme in any case, no path", "VNV://Host", 1, "Host", 443, "", "", "", 0, 0},
    {"lone slash is no path", "vnv://host/", 1, "host", 443, "", "", "", 0, 0},
    {"backslashes read as slashes", "vnv:\\\\host\\folder\\sub", 2, "host", 443, "folder", "/sub", "", 0, 0},
    {"port, doubled and trailing slash", "vnv://host:8443//folder/", 2, "host", 8443, "folder", "", "", 0, 0},
    {"port followed by other text", "vnv://host:8443x/f", 2, "host", 8443, "f", "", "", 0, 0},
    {"folder with a deeper rest", "vnv://h/1000000000A/docs/x", 2, "h", 443, "1000000000A", "/docs/x", "", 0,
     0},
    {"token identifier", "vnv://h/01-02-03-04-05", 1, "h", 443, "", "", "01-02-03-04-05", 0, 0},
    {"token identifier, trailing slash", "vnv://h/01-02-03-04-05/", 1, "h", 443, "", "", "01-02-03-04-05", 0,
     0},
    {"identifier segment dropped", "vnv://h/01-02-03-04-05/docs/a", 2, "h", 443, "docs", "/a", "", 0, 0},
    {"hyphens out of place: folder", "vnv://h/01-02-03-0405-x", 2, "h", 443, "01-02-03-0405-x", "", "", 0, 0},
    {"policy identifier", "vnv://h/03-00-00-00-00-2A", 3, "h", 443, "", "", "03-00-00-00-00-2A", 0, 0},
    {"policy of another kind: no value", "vnv://h/04-00-00-00-00-2A", 3, "h", 443, "", "", "", 0, 0},
    // Query keys.
    {"session", "vnv://h?session=02ABCDEF0123", 4, "h", 443, "", "", "02ABCDEF0123", 0, 0},
    {"session with ampersand", "vnv://h/?session=02ABCDEF0123&id=1", 4, "h", 443, "", "", "02ABCDEF0123&id=1",
     1, 0},
    {"hardware session", "vnv://h?hw_session=02A", 4, "h", 443, "", "", "02A", 1, 0},
    {"soft session", "vnv://h?soft_session=02A&x", 4, "h", 443, "", "", "02A&x", 0, 1},
    {"soft token", "vnv://h?softtoken=abc", 7, "h", 443, "", "", "abc", 0, 0},
    {"sync", "vnv://h?sync=1", 5, "h", 443, "", "", "1", 0, 0},
    {"search", "vnv://h/f?search=a b", 6, "h", 443, "f", "", "a b", 0, 0},
    {"screen", "vnv://h?ui=pin", 8, "h", 443, "", "", "pin", 0, 0},
    {"query keys keep their case", "vnv://host/folder?Session=1", 0, "host", 443, "folder", "", "Session=1",
     0, 0},
    {"unknown query", "vnv://h?what=1", 0, "h", 443, "", "", "what=1", 0, 0},
    {"query replaces a token kind", "vnv://h/01-02-03-04-05?ui=x", 8, "h", 443, "", "", "x", 0, 0},
    // Percent forms.
    {"encoded slash splits the path", "vnv://h/a%2Fb", 2, "h", 443, "a", "/b", "", 0, 0},
    {"encoded letter", "vnv://h/%41%62", 2, "h", 443, "Ab", "", "", 0, 0},
    {"decoded percent is not decoded again", "vnv://h/a%2541", 2, "h", 443, "a%41", "", "", 0, 0},
    {"bad digits stay, decoding goes on", "vnv://h/%zz%41", 2, "h", 443, "%zzA", "", "", 0, 0},
    {"short percent at the end stays", "vnv://h/a%4", 2, "h", 443, "a%4", "", "", 0, 0},
    {"encoded question mark starts a query", "vnv://h/f%3Fui=x", 8, "h", 443, "f", "", "x", 0, 0},
    // Not vault links, and links refused because of what they would reach.
    {"other scheme", "https://h/x", 0, "", 0, "", "", "", 0, 0},
    {"too short", "vnv:/", 0, "", 0, "", "", "", 0, 0},
    {"empty host", "vnv:///folder", 0, "", 0, "", "", "", 0, 0},
    {"host with a space", "vnv://a b/f", 0, "", 0, "", "", "", 0, 0},
    {"encoded line break in host", "vnv://h%0D%0AX:1/f", 0, "", 0, "", "", "", 0, 0},
    {"user part in host", "vnv://u@h/f", 0, "", 0, "", "", "", 0, 0},
    {"port zero", "vnv://h:0/f", 0, "", 0, "", "", "", 0, 0},
    {"port without digits", "vnv://h:/f", 0, "", 0, "", "", "", 0, 0},
    {"port too large", "vnv://h:65536/f", 0, "", 0, "", "", "", 0, 0},
    {"port overflowing 32 bits", "vnv://h:4294967739/f", 0, "", 0, "", "", "", 0, 0},
    {"dot-dot element", "vnv://h/a/../b", 0, "", 0, "", "", "", 0, 0},
    {"encoded dot-dot element", "vnv://h/a/%2E%2E/b", 0, "", 0, "", "", "", 0, 0},
    {"control byte in path", "vnv://h/a%00b", 0, "", 0, "", "", "", 0, 0},
};

TEST(VaultLink, GrammarTable) {
    for (const LinkCase& c : kLinkCases) {
        // The checks below do not stop the loop, so a failure needs the row's name to be traced to
        // its link.
        SCOPED_TRACE(c.name);
        const VaultLink link = ParseVaultLink(c.text);
        EXPECT_EQ(link.kind, c.kind);
        EXPECT_EQ(link.host, c.host);
        EXPECT_EQ(link.port, c.port);
        EXPECT_EQ(link.segment, c.segment);
        EXPECT_EQ(link.rest, c.rest);
        EXPECT_EQ(link.value, c.value);
        EXPECT_EQ(link.hardware_session, c.hardware_session);
        EXPECT_EQ(link.soft_session, c.soft_session);
    }
}

}  // namespace
}  // namespace Varnock
