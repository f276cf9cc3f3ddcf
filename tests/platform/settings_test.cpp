/*
 * Checks how DeploymentSettings parses a file, converts its values and finds the file through the
 * XDG variables. The fixture gives its tests a temporary folder, and its Write helper puts there
 * the text that LoadFile then reads. The expected results are 0 for success, 2 for a missing item
 * or a file that does not load, and 87 for a value that does not convert. Failed lookups are
 * explained by LastError, a failed load by the error argument.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testkit/temp_folder.h"
#include "testkit/test_deployment.h"

namespace fs = std::filesystem;
using Platform::DeploymentSettings;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:

    // The unnamed stream is destroyed at the end of its statement, so the text is on disk before
    // the path is returned. A second call in the same test replaces the file.
    std::string Write(const std::string& text) {
        fs::path p = dir_ / "deployment.conf";
        std::ofstream(p) << text;
        return p.string();
    }

    // Must stay above dir_: members are initialized in declaration order, and dir_ takes its value
    // from folder_.
    Testkit::TempFolder folder_{"settings-test"};
    fs::path dir_ = folder_.Path();
};

TEST_F(SettingsFileTest, TypedValuesAndErrorsNameTheKey) {
    DeploymentSettings s;
    std::string error;
    ASSERT_EQ(0, DeploymentSettings::LoadFile(Write("[vault]\nhost=vault.example\nport=0x1BB\n"
                                                    "key=00 11:22-33\nodd=123\nword=abc\nbad=zz\n"),
                                              s, error));
    struct Case {
        const char* name;
        const char* key;
        int expected;
    };
    // "123" has an odd number of digits and so does not split into bytes; "zz" has an even number,
    // but they are not hex digits.
    const Case cases[] = {
        {"separated bytes", "key", 0}, {"missing key", "nothing", 2},
        {"odd digits", "odd", 87},     {"not hex", "bad", 87},
    };
    for (const Case& c : cases) {
        Platform::SecureBytes bytes;
        EXPECT_EQ(c.expected, s.GetBytes("vault", c.key, bytes)) << c.name;
        if (c.expected != 0) {
            EXPECT_NE(std::string::npos, DeploymentSettings::LastError().find(c.key)) << c.name;
        }
    }
    std::string host;
    EXPECT_EQ(0, s.GetString("vault", "host", host));
    EXPECT_EQ("vault.example", host);
    long long port = 0;
    EXPECT_EQ(0, s.GetInt("vault", "port", port));
    // The file has 0x1BB, which is 1*256 + 11*16 + 11 = 443, so GetInt has to accept hexadecimal.
    EXPECT_EQ(443, port);
    EXPECT_EQ(87, s.GetInt("vault", "word", port));
    Platform::SecureBytes key;
    // This overload also takes the exact length wanted. The value holds four bytes once the space,
    // colon and dash are dropped, so 4 succeeds and 5 gives 87.
    EXPECT_EQ(0, s.GetBytes("vault", "key", 4, key));
    EXPECT_EQ((Platform::SecureBytes{0x00, 0x11, 0x22, 0x33}), key);
    EXPECT_EQ(87, s.GetBytes("vault", "key", 5, key));
    EXPECT_EQ(2, s.GetString("nogroup", "host", host));
    // The host key does exist under [vault], so the message has to give the group as well as the
    // key.
    EXPECT_NE(std::string::npos, DeploymentSettings::LastError().find("[nogroup] host"));
}

TEST_F(SettingsFileTest, MissingOrBrokenFileIsReported) {
    DeploymentSettings s;
    std::string error;
    EXPECT_EQ(2, DeploymentSettings::LoadFile((dir_ / "absent.conf").string(), s, error));
    EXPECT_NE(std::string::npos, error.find("absent.conf"));
    EXPECT_EQ(2, DeploymentSettings::LoadFile(Write("not a key file [\n"), s, error));
    EXPECT_FALSE(s.Loaded());
}

TEST_F(SettingsFileTest, LookupFollowsXdgOrder) {
    fs::create_directories(dir_ / "home/tolvane");
    fs::create_directories(dir_ / "sys1");
    fs::create_directories(dir_ / "sys2/tolvane");
    std::ofstream(dir_ / "sys2/tolvane/deployment.conf") << "[app]\nx=1\n";
    ::setenv("XDG_CONFIG_HOME", (dir_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", ("relative:" + (dir_ / "sys1").string() + ":" + (dir_ / "sys2").string()).c_str(), 1);
    // The home folder is there but holds no file yet, and sys1 has none either, so the search has
    // to go on to the last entry of the list.
    EXPECT_EQ((dir_ / "sys2/tolvane/deployment.conf").string(), DeploymentSettings::FindFile());
    std::ofstream(dir_ / "home/tolvane/deployment.conf") << "[app]\nx=2\n";
    // Both files exist now, and the one under XDG_CONFIG_HOME wins.
    EXPECT_EQ((dir_ / "home/tolvane/deployment.conf").string(), DeploymentSettings::FindFile());
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST(TestDeployment, Loads) {
    ASSERT_EQ(0, Testkit::UseTestDeployment());
    EXPECT_TRUE(DeploymentSettings::Get().Loaded());
}

}  // namespace
