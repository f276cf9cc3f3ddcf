/*
 * Checks the form encoding and the settings that go with each posted form. Two tables and a run
 * over all 256 byte values pin down the codec, including how decoding treats broken escapes. The
 * settings tests load a test deployment first, then show that a marker set by the shell wins over
 * the deployment's until it is set to empty. Prefix and marker are shared state, so the fixture
 * puts both back after each test.
 */
#include "account/service/url_form.h"

#include <gtest/gtest.h>

#include <string>

#include "account/service/form_settings.h"
#include "platform/settings.h"
#include "testkit/test_deployment.h"

namespace {

// plain is a std::string because one row holds a NUL byte, where a C string would end.
struct CodecCase {
    const char* name;
    std::string plain;
    const char* encoded;
};

// Both directions: what encoding writes, decoding reads back.
const CodecCase kRoundTrip[] = {
    {"unreserved kept, space as plus, others escaped", "a b&c.d~", "a+b%26c.d~"},
    {"high byte", "\xE9", "%E9"},
    {"utf-8 byte by byte", "\xC3\xA9", "%C3%A9"},
    {"asterisk", "*", "%2A"},
    {"plus", "+", "%2B"},
    {"percent", "%", "%25"},
    {"digits letters dash underscore", "Az09-_", "Az09-_"},
    {"control and NUL", std::string("\n\0", 2), "%0A%00"},
    {"empty", "", ""},
};

TEST(UrlFormCodec, EncodesAndDecodesTable) {
    for (const CodecCase& c : kRoundTrip) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlFormEncode(c.plain), c.encoded);
        EXPECT_EQ(UrlFormDecode(c.encoded), c.plain);
    }
}

TEST(UrlFormCodec, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // The counter is an int: an eight-bit one could never reach 256, and the loop would not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string encoded = UrlFormEncode(all);
    EXPECT_EQ(
        encoded.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.~+%"),
        std::string::npos);
    EXPECT_EQ(UrlFormDecode(encoded), all);
}

struct DecodeCase {
    const char* name;
    const char* text;
    std::string plain;
};

// A percent sign without two hex digits after it stays as it is, and the scan moves on by one
// character. In "%%41" the first sign is followed by "%4" and is kept; the next three characters
// then give "A".
const DecodeCase kDecodeOnly[] = {
    {"plus before escapes", "a+b", "a b"},
    {"escaped plus stays a plus", "%2B+", "+ "},
    {"no second decoding", "%2541", "%41"},
    {"lower-case hex", "%c3%a9", "\xC3\xA9"},
    {"percent at the end", "100%", "100%"},
    {"percent with one character", "1%4", "1%4"},
    {"percent with one character and a plus", "1%+", "1% "},
    {"not hexadecimal", "%G1x", "%G1x"},
    {"second digit not hexadecimal", "%4G", "%4G"},
    {"scan goes on after a bad escape", "%%41", "%A"},
    {"decoded byte not read again", "%2525", "%25"},
};

TEST(UrlFormCodec, DecodesLeniently) {
    for (const DecodeCase& c : kDecodeOnly) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlFormDecode(c.text), c.plain);
    }
}

class FormSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Testkit::UseTestDeployment(), 0); }
    void TearDown() override {
        SetFormPathPrefix(kDefaultFormPathPrefix);
        SetFormHashMarker("");
    }
};

TEST_F(FormSettings, PathPrefixDefaultsAndIsReplaced) {
    EXPECT_EQ(GetFormPathPrefix(), "/remote/");
    SetFormPathPrefix("/apps/tolvane/");
    EXPECT_EQ(GetFormPathPrefix(), "/apps/tolvane/");
}

TEST_F(FormSettings, HashMarkerComesFromTheDeploymentUntilTheShellSetsOne) {
    EXPECT_EQ(GetFormHashMarker(), "Tq7#vW2!pK9$mZ4&");
    SetFormHashMarker("Abc123!?xyz#");
    EXPECT_EQ(GetFormHashMarker(), "Abc123!?xyz#");
    SetFormHashMarker("");
    EXPECT_EQ(GetFormHashMarker(), "Tq7#vW2!pK9$mZ4&");
}

TEST_F(FormSettings, MissingOrUnprintableHashMarkerGivesNone) {
    // Empty settings stand for a deployment without a marker. SetUp loads the test deployment
    // again, so replacing it here does not reach the next test.
    Platform::DeploymentSettings settings;
    Platform::DeploymentSettings::Replace(settings);
    EXPECT_EQ(GetFormHashMarker(), "");
    // The space alone makes the marker unusable, and the getter then answers as if none were set.
    settings.Set("account", "hash_marker", "two words");
    Platform::DeploymentSettings::Replace(settings);
    EXPECT_EQ(GetFormHashMarker(), "");
}

}  // namespace
