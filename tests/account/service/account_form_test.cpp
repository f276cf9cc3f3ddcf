/*
 * Runs tables of inputs through the parsing and building of form texts, the service address
 * parser, the formatters and the mapping of curl results, all without a connection. The loops
 * trace each row, so a failure names its input, and a failed EXPECT lets the remaining rows run.
 * Reply fields are compared through a small helper that turns a FormMap into a map of ordinary
 * strings. The tests share only constant tables and can run in any order.
 */
#include "account/service/account_form.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "account/service/form_client.h"

namespace {

// Values are converted to std::string explicitly, so that the result can be compared with the
// expected fields by ==.
std::map<std::string, std::string> Plain(const FormMap& form) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : form) out[k] = std::string(v);
    return out;
}

struct ReplyCase {
    const char* name;
    std::string reply;
    // The complete map expected after parsing: an extra field fails the row just as a missing one
    // does.
    std::map<std::string, std::string> fields;
};

// A key runs to the next equals sign and its value to the next ampersand, so a=b=c gives a the
// value b=c. In a=1&b& no equals sign follows b, which ends the scan with a alone. Decoding
// happens once: in %2541 the %25 becomes a percent sign and 41 stays as text.
const ReplyCase kReplies[] = {
    {"two pairs", "a=1&b=2", {{"a", "1"}, {"b", "2"}}},
    {"escapes decoded", "a=%41%42&b=c", {{"a", "AB"}, {"b", "c"}}},
    {"plus is a space", "x=a+b", {{"x", "a b"}}},
    {"escaped plus", "x=%2B", {{"x", "+"}}},
    {"no second decoding", "x=%2541", {{"x", "%41"}}},
    {"percent at the end kept", "x=100%", {{"x", "100%"}}},
    {"bad escape kept", "x=%G1", {{"x", "%G1"}}},
    {"later duplicate wins", "k=1&k=2", {{"k", "2"}}},
    {"empty key", "=v", {{"", "v"}}},
    {"value runs to the next ampersand", "a=b=c", {{"a", "b=c"}}},
    {"key runs to the next equals sign", "a&b=c", {{"a&b", "c"}}},
    {"trailing ampersand", "a=1&", {{"a", "1"}}},
    {"pair without equals ends the scan", "a=1&b&", {{"a", "1"}}},
    {"empty value", "Status=", {{"Status", ""}}},
    {"plain text becomes Error", "Service+unavailable %21", {{"Error", "Service unavailable !"}}},
    {"empty reply", "", {}},
};

TEST(AccountForm, ParsesRepliesTable) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.name);
        FormMap form;
        // No row expects this field, so the parser has to clear the map first, even for an empty
        // reply.
        form["stale"] = "request field";
        ParseFormReply(c.reply, form);
        EXPECT_EQ(Plain(form), c.fields);
    }
}

// Keys are added out of order on purpose. Upper case sorts before lower case, and the byte 0xC3
// must compare as 195; as a signed char it would be -61 and come first.
TEST(AccountForm, BodyIsWrittenInBytewiseKeyOrder) {
    FormMap form;
    form["b"] = "2";
    form["a"] = "x y";
    form["hashmarker"] = "k#1";
    form["EncData"] = "e&f";
    form["PINHint"] = "1234";
    form["\xC3\xA9"] = "\xC3\xA9";  // above every ASCII key
    // A space turns into a plus sign, and & and # are escaped, so a value cannot be mistaken for
    // the separators of the body.
    EXPECT_EQ(std::string(BuildFormBody(form)),
              "EncData=e%26f&PINHint=1234&a=x+y&b=2&hashmarker=k%231&%C3%A9=%C3%A9");
    EXPECT_EQ(std::string(BuildFormBody(FormMap{})), "");
}

struct AddressCase {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
};

// Without a scheme https is assumed, and the port defaults to 443, or 80 for http. Ports run from
// 1 to 65535 and must be digits to the end. A path or a user name makes the address invalid.
const AddressCase kAddresses[] = {
    {"accounts.example.test", true, "https", "accounts.example.test", 443},
    {"https://accounts.example.test", true, "https", "accounts.example.test", 443},
    {"HTTPS://localhost:8443", true, "https", "localhost", 8443},
    {"http://localhost", true, "http", "localhost", 80},
    {"http://127.0.0.1:8080", true, "http", "127.0.0.1", 8080},
    {"localhost:65535", true, "https", "localhost", 65535},
    {"", false, "", "", 0},
    {"ftp://host", false, "", "", 0},
    {"https://", false, "", "", 0},
    {"host:0", false, "", "", 0},
    {"host:65536", false, "", "", 0},
    {"host:", false, "", "", 0},
    {"host:80x", false, "", "", 0},
    {"host/path", false, "", "", 0},
    {"user@host", false, "", "", 0},
    {"-host", false, "", "", 0},
};

TEST(AccountForm, ServiceAddressTable) {
    for (const AddressCase& c : kAddresses) {
        SCOPED_TRACE(c.text);
        ServiceAddress a;
        ASSERT_EQ(ParseServiceAddress(c.text, a), c.ok);
        // For a refused address the output fields are not compared, so their content is left open.
        if (!c.ok) continue;
        EXPECT_EQ(a.scheme, c.scheme);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
}

TEST(AccountForm, Formatters) {
    // Each byte gives two upper-case digits with its leading zero kept: 0x0a becomes 0A and 0x05
    // becomes 05.
    EXPECT_EQ(FormatTokenIdHex(Varnock::TokenId{{0xF1, 0x00, 0x0a, 0xB2, 0x05}}), "F1000AB205");
    EXPECT_EQ(FormatErrorCode(0), "0");
    // The largest 32-bit value must print unsigned, not as -1.
    EXPECT_EQ(FormatErrorCode(4294967295u), "4294967295");
}

// Several curl results share one code: host and proxy lookup failures, for instance, both count as
// an unresolved name, and success maps to 0.
TEST(AccountForm, TransferFailuresMapToHttpServiceCodes) {
    const std::pair<CURLcode, uint32_t> cases[] = {
        {CURLE_OK, 0},
        {CURLE_COULDNT_RESOLVE_HOST, kFormErrorNameNotResolved},
        {CURLE_COULDNT_RESOLVE_PROXY, kFormErrorNameNotResolved},
        {CURLE_COULDNT_CONNECT, kFormErrorCannotConnect},
        {CURLE_OPERATION_TIMEDOUT, kFormErrorTimeout},
        {CURLE_PEER_FAILED_VERIFICATION, kFormErrorSecureFailure},
        {CURLE_SSL_CONNECT_ERROR, kFormErrorSecureFailure},
        {CURLE_GOT_NOTHING, kFormErrorConnectionError},
        {CURLE_RECV_ERROR, kFormErrorConnectionError},
        {CURLE_PARTIAL_FILE, kFormErrorConnectionError},
        {CURLE_WEIRD_SERVER_REPLY, kFormErrorInvalidServerResponse},
        {CURLE_URL_MALFORMAT, kFormErrorInvalidUrl},
        {CURLE_OUT_OF_MEMORY, kFormErrorInternal},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(curl_easy_strerror(code));
        EXPECT_EQ(FormErrorFromCurl(code), expected);
    }
}

}  // namespace
