// The string table, its inserts, and the small text rules of the dialogs.
#include <gtest/gtest.h>

#include "account/display_text.h"
#include "account/message_format.h"
#include "account/server_message.h"
#include "account/strings.h"
#include "platform/settings.h"
#include "testkit/test_deployment.h"

namespace {

// Loads the test deployment before each test, because some string entries are built from settings.
// SettingEntriesComeFromTheDeployment leaves the settings empty, so tests that read such entries
// need this fixture to be independent of run order. A failed ASSERT in SetUp skips the test body.
class TextsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, Testkit::UseTestDeployment()); }
};

TEST_F(TextsTest, LoadFormattedString) {
    // The strings are loaded while the table is built, and compared afterwards under the name of
    // their case. A missing argument gives back the raw entry with its %1!d! still visible,
    // whereas an unknown identifier gives an empty string. The 47 characters compared for entry
    // 3151 run up to and including the space after "in".
    struct Case {
        const char* name;
        std::wstring got, expected;
    } cases[] = {
        {"number insert", LoadFormattedString(3110, 7),
         L"The new PIN you entered is too short. It must be at least 7 characters long."},
        {"string insert", LoadFormattedString(3183, L"ann@test.invalid"),
         L"Are you sure you want to delete the Soft-Token for ann@test.invalid?"},
        {"second insert only", LoadFormattedString(3132, L"USB token", L"01-02-03-04-05"),
         L"Personalize 01-02-03-04-05"},
        {"no inserts", LoadFormattedString(3100), L"Quillon Security"},
        {"missing argument: entry as loaded", LoadFormattedString(3114),
         L"The specified PIN was incorrect. There are %1!d! tries remaining."},
        {"missing entry", LoadFormattedString(3107, 1), L""},
        {"below the table", LoadFormattedString(3099), L""},
        {"line breaks are LF", LoadFormattedString(3151, L"USB token").substr(0, 47),
         L"You are about to personalize this USB token in "},
        {"inserts in an href", LoadFormattedString(3180, L"https://r.test/p", L"01-02-03-04-05"),
         L"<a href=\"https://r.test/p?01-02-03-04-05\">Forgot your PIN?</a>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.got) << c.name;
    // Looks for two bare LFs in a row; an entry with CR LF line ends would not match.
    EXPECT_NE(std::wstring::npos, LoadStringEntry(3151).find(L"PIN.\n\nAre you sure"));
}

// Inserts are written %number!conversion!, and a bare %1 counts as a string. The number may have
// two digits, so %10 is the tenth argument and not the first followed by a zero. In the escapes
// case %% gives a percent sign, %n a line feed, and %0 ends the text, which drops "ignored". With
// 04X, 255 becomes FF and is padded to 00FF. Argument types are lenient: a number serves for s and
// a text for d.
TEST(MessageFormat, Notation) {
    struct Case {
        const char* name;
        std::wstring pattern;
        std::vector<FormatArg> args;
        bool ok;
        std::wstring expected;
    } cases[] = {
        {"plain %1 is a string", L"[%1]", {L"x"}, true, L"[x]"},
        {"two digits", L"%10!s!", {1, 2, 3, 4, 5, 6, 7, 8, 9, L"ten"}, true, L"ten"},
        {"escapes", L"100%% %. %! %n%0ignored", {}, true, L"100% . ! \n"},
        {"width and hex", L"%1!04X!", {255}, true, L"00FF"},
        {"negative decimal", L"%1!d!", {-12}, true, L"-12"},
        {"number for s", L"%1!s!", {42}, true, L"42"},
        {"text for d", L"%1!d!", {L"n/a"}, true, L"n/a"},
        {"missing argument", L"%2", {L"x"}, false, L""},
        {"unknown conversion", L"%1!q!", {1}, false, L""},
        {"unclosed conversion", L"%1!d", {1}, false, L""},
        {"% at the end", L"50%", {}, true, L"50%"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so the expected empty text after a failure cannot be a
        // leftover from the case before.
        std::wstring out;
        EXPECT_EQ(c.ok, FormatInserts(c.pattern, c.args, out)) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
    }
}

// Goes through four states in order: the test deployment, a changed host and download address, an
// invalid host, and no settings at all. Each state builds on a Replace call, so the blocks cannot
// be reordered freely.
TEST_F(TextsTest, SettingEntriesComeFromTheDeployment) {
    EXPECT_EQ(L"https://id.test.invalid/recover-pin", LoadStringEntry(3148));
    EXPECT_EQ(L"manage.test.invalid", LoadStringEntry(3150));
    EXPECT_EQ(L"03-4D-41-53-54-52", LoadStringEntry(3159));
    EXPECT_EQ(L"03-55-53-45-52-31", LoadStringEntry(3160));
    EXPECT_EQ(L"<a href=\"https://www.test.invalid/download\">Click here to download the software</a>",
              LoadStringEntry(3175));
    EXPECT_EQ(L"account.test.invalid", LoadStringEntry(3206));
    EXPECT_EQ(L"I agree to the terms of the <a href=\"https://www.test.invalid/user-agreement\">"
              L"Varnock User Agreement</a>",
              LoadStringEntry(3230));

    std::string host;
    int port = 0;
    EXPECT_EQ(L"vault.test.invalid", LoadStringEntry(3191));
    // ASSERT, because the checks that follow read host and port, which mean nothing after a
    // failure.
    ASSERT_TRUE(SoftTokenVaultServer(host, port));
    EXPECT_EQ("vault.test.invalid", host);
    EXPECT_EQ(443, port);

    // A local copy: changes made with Set reach the string entries only once Replace installs
    // them. The same copy is changed again further down, so it still carries the download address
    // set here.
    Platform::DeploymentSettings settings = Platform::DeploymentSettings::Get();
    settings.Set("account", "vault_host", "127.0.0.1:8443");
    // Inserted as it is, the quote would close the href and the rest would become markup. The
    // expected entry has %22 for the quote, %3E for each closing bracket and %3C for the opening
    // one.
    settings.Set("account", "software_download_url", "https://d.test/\"><b>");
    Platform::DeploymentSettings::Replace(settings);
    EXPECT_EQ(L"127.0.0.1", LoadStringEntry(3191));  // the host, for comparisons with link hosts
    ASSERT_TRUE(SoftTokenVaultServer(host, port));
    EXPECT_EQ(8443, port);
    // An address never ends its attribute.
    EXPECT_EQ(L"<a href=\"https://d.test/%22%3E%3Cb%3E\">Click here to download the software</a>",
              LoadStringEntry(3175));

    // Spoiled twice, by the space in the name and by a port above 65535. The earlier valid address
    // must not linger: the lookup fails and the entry turns empty.
    settings.Set("account", "vault_host", "bad host:99999");
    Platform::DeploymentSettings::Replace(settings);
    EXPECT_FALSE(SoftTokenVaultServer(host, port));
    EXPECT_EQ(L"", LoadStringEntry(3191));

    Platform::DeploymentSettings::Replace(Platform::DeploymentSettings());  // nothing configured
    EXPECT_EQ(L"", LoadStringEntry(3148));
    // Without an address the whole link entry is empty, rather than an anchor that leads nowhere.
    EXPECT_EQ(L"", LoadStringEntry(3175));
    EXPECT_FALSE(SoftTokenVaultServer(host, port));
}

TEST(DisplayText, CompareNoCaseWide) {
    struct Case {
        const char* name;
        std::wstring a, b;
        int expected;
    } cases[] = {
        {"differ only in case of A-Z", L"Vault.Test.INVALID", L"vault.test.invalid", 0},
        {"both empty", L"", L"", 0},
        {"a prefix of the other", L"vault", L"vault.test", 1},
        {"same length, a letter differs", L"vaulta", L"vaultb", -1},
        {"case outside A-Z is not folded", L"\u00C5land", L"\u00E5land", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, CompareNoCaseWide(c.a, c.b)) << c.name;
}

// The model is read as UTF-8: the bytes C3 85 become one character, and the invalid byte FF shows
// as "~". Only the exact spellings "Master" and "GrandMaster" gain " Token"; other names, such as
// lower-case "master", pass through unchanged, and an empty one falls back to "USB token".
TEST(DisplayText, TokenKindDisplayName) {
    struct Case {
        const char* model;
        std::wstring expected;
    } cases[] = {
        {"", L"USB token"},    {"Master", L"Master Token"},       {"GrandMaster", L"GrandMaster Token"},
        {"master", L"master"}, {"Server Token", L"Server Token"}, {"\xC3\x85sa", L"\u00C5sa"},
        {"\xFF", L"~"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, TokenKindDisplayName(c.model)) << c.model;
}

// Heights are whole lines of 16 with a floor of 48, or three lines, which even an empty text gets.
// So 200 characters in five lines give 80, and two line feeds raise that to 112. In the unclosed
// case the ten characters from the bracket on count as text, making 150 in all and four lines.
TEST(ServerMessageText, LinkDialogHeights) {
    const std::wstring twoHundred(200, L'x');
    struct Case {
        const char* name;
        std::wstring text;
        int expected;
    } cases[] = {
        {"short sentence with one anchor: the minimum", L"Visit <a href=\"https://x.test\">us</a>.", 48},
        {"200 characters: 5 lines", twoHundred, 80},
        {"each LF adds 16", twoHundred + L"\n\n", 112},
        // Shown: 120 + the tag's ">" + 40 + "</a>" = 165 characters, 4 lines.
        {"opening tags do not count",
         std::wstring(120, L'y') + L"<a href=\"https://very.long.test/page?ab\">" + std::wstring(40, L'z') +
             L"</a>",
         64},
        {"no closing bracket: the rest counts", std::wstring(140, L'w') + L"<a href=\"x", 64},
        {"empty", L"", 48},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, LinkDialogTextHeight(c.text)) << c.name;
    // The window adds a constant 137 to the text's height, so 80 becomes 217.
    EXPECT_EQ(217, LinkDialogTextHeight(twoHundred) + 137);  // the window's height
}

}  // namespace
