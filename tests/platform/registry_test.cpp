#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace Platform;

namespace {

// Both hives under the test's own folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "sys1");
        fs::create_directories(root_ / "sys2");
        ::setenv("XDG_CONFIG_HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", ((root_ / "sys1").string() + ":" + (root_ / "sys2").string()).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CONFIG_DIRS");
    }
    void Put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    Testkit::TempFolder folder_{"registry-test"};
    fs::path root_ = folder_.Path();
};

TEST(RegistryPaths, KeyFileAndGroup) {
    struct Case {
        const char* path;
        const char* file;
        const char* group;
    } cases[] = {
        {"QuillonIdentity\\Minidriver", "/r/QuillonIdentity/Minidriver.conf", "Minidriver"},
        {"Tolvane", "/r/Tolvane/Tolvane.conf", "Tolvane"},
        {"Tolvane\\", "/r/Tolvane/Tolvane.conf", "Tolvane"},
        {"A\\B\\C", "/r/A/B.conf", "B/C"},
        {"", "", ""},
        {"A\\\\B", "", ""},
        {"..\\etc", "", ""},
        {"A\\b/c", "", ""},
    };
    for (const Case& c : cases) {
        std::string group;
        EXPECT_EQ(c.file, RegistryKeyFile("/r", c.path, &group)) << c.path;
        if (c.file[0] != 0) {
            EXPECT_EQ(c.group, group) << c.path;
        }
    }
}

TEST_F(RegistryTest, MachinePolicyReadsTheFirstFolderHoldingTheKey) {
    RegistryKey key;
    EXPECT_EQ(kRegistryNotFound, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    Put(root_ / "sys2/QuillonIdentity/Minidriver.conf",
        "[Minidriver]\nPinMinLength=6\nNeg=-1\nHex=0xFFFFFFFF\nBig=0x100000000\nText=a\\nb \\\\ c\n");
    ASSERT_EQ(kRegistryOk, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    uint32_t value = 0;
    EXPECT_EQ(kRegistryOk, key.ReadDword("PinMinLength", value));
    EXPECT_EQ(6u, value);
    EXPECT_EQ(kRegistryOk, key.ReadDword("Neg", value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    EXPECT_EQ(kRegistryOk, key.ReadDword("Hex", value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    EXPECT_EQ(kRegistryBadData, key.ReadDword("Big", value));
    EXPECT_EQ(kRegistryBadData, key.ReadDword("Text", value));
    EXPECT_EQ(kRegistryNotFound, key.ReadDword("Absent", value));
    std::string text;
    EXPECT_EQ(kRegistryOk, key.ReadString("Text", text));
    EXPECT_EQ("a\\nb \\\\ c", text);  // raw: no key-file escapes undone

    // The first folder that holds the file wins, even without the group.
    Put(root_ / "sys1/QuillonIdentity/Minidriver.conf", "[Other]\nx=1\n");
    EXPECT_EQ(kRegistryNotFound, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    EXPECT_FALSE(key.HasValue("PinMinLength"));
}

TEST_F(RegistryTest, UserValuesAreWrittenPrivately) {
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "EasyUser", "ann"));
    ASSERT_EQ(kRegistryOk, WriteRegistryDword("Tolvane", "Count", 7));
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "EasyUser", "bob"));
    EXPECT_EQ(kRegistryBadName, WriteRegistryString("Tolvane", "Bad", "two\nlines"));
    EXPECT_EQ(kRegistryBadName, WriteRegistryString("Tolvane", "", "x"));
    RegistryKey key;
    ASSERT_EQ(kRegistryOk, key.Open(RegistryHive::kUser, "Tolvane"));
    std::string text;
    uint32_t count = 0;
    EXPECT_EQ(kRegistryOk, key.ReadString("EasyUser", text));
    EXPECT_EQ("bob", text);
    EXPECT_EQ(kRegistryOk, key.ReadDword("Count", count));
    EXPECT_EQ(7u, count);
    struct stat info {};
    ASSERT_EQ(0, ::stat((root_ / "home/Tolvane/Tolvane.conf").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat((root_ / "home/Tolvane").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

}  // namespace
