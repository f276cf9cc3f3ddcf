/*
 * Checks the registry substitute that keeps settings in key files: mapping a key path to a file
 * and group, reading machine policy, writing user values, and recovering from damaged files. The
 * fixture points the XDG variables at a temporary folder, so both hives are looked up there. Put
 * lays down files directly, and the registry calls then meet them as they would meet files changed
 * from outside. Files set aside are gathered in a process-wide list until TakeSetAsideSettings
 * empties it.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace Platform;

namespace {

// Both hives under the test's own folder.
class RegistryTest : public ::testing::Test {
protected:
    // The order in XDG_CONFIG_DIRS matters: sys1 comes before sys2, and the policy test relies on
    // that precedence.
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
    // Replaces a file that already exists. The stream is a temporary, closed at the end of the
    // statement, so the text is on disk before the next call reads it.
    void Put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    Testkit::TempFolder folder_{"registry-test"};
    // Has to be declared after folder_, because members are initialised in that order and this one
    // takes its path from it.
    fs::path root_ = folder_.Path();
};

// The first two parts of a path name the folder and file, and the last part or parts the group:
// A\B\C gives A/B.conf with group B/C. A single part serves as all three, and one trailing
// backslash is ignored. Empty paths, empty inner parts, ".." and a slash inside a part give an
// empty file name.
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
        // For a refused path only the empty file name is checked, not what the group holds.
        if (c.file[0] != 0) {
            EXPECT_EQ(c.group, group) << c.path;
        }
    }
}

TEST_F(RegistryTest, MachinePolicyReadsTheFirstFolderHoldingTheKey) {
    RegistryKey key;
    EXPECT_EQ(kRegistryNotFound, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    // Written to the second folder only, so the search has to go on past sys1, which lacks the
    // file.
    Put(root_ / "sys2/QuillonIdentity/Minidriver.conf",
        "[Minidriver]\nPinMinLength=6\nNeg=-1\nHex=0xFFFFFFFF\nBig=0x100000000\nText=a\\nb \\\\ c\n");
    ASSERT_EQ(kRegistryOk, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    uint32_t value = 0;
    EXPECT_EQ(kRegistryOk, key.ReadDword("PinMinLength", value));
    EXPECT_EQ(6u, value);
    // A negative number is taken as its 32-bit pattern, so -1 reads as 0xFFFFFFFF, the same as the
    // Hex value below.
    EXPECT_EQ(kRegistryOk, key.ReadDword("Neg", value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    EXPECT_EQ(kRegistryOk, key.ReadDword("Hex", value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    // 0x100000000 is one more than 32 bits can hold; it must be reported as bad data, not cut down
    // to 0.
    EXPECT_EQ(kRegistryBadData, key.ReadDword("Big", value));
    // A value that is there but is no number gives bad data, a missing one gives not found, so
    // callers can tell the two apart.
    EXPECT_EQ(kRegistryBadData, key.ReadDword("Text", value));
    EXPECT_EQ(kRegistryNotFound, key.ReadDword("Absent", value));
    std::string text;
    EXPECT_EQ(kRegistryOk, key.ReadString("Text", text));
    EXPECT_EQ("a\\nb \\\\ c", text);  // raw: no key-file escapes undone

    // The first folder that holds the file wins, even without the group.
    Put(root_ / "sys1/QuillonIdentity/Minidriver.conf", "[Other]\nx=1\n");
    EXPECT_EQ(kRegistryNotFound, key.Open(RegistryHive::kMachinePolicy, "QuillonIdentity\\Minidriver"));
    // The same key object was open on the sys2 file before; a failed Open must not leave those
    // values readable.
    EXPECT_FALSE(key.HasValue("PinMinLength"));
}

TEST_F(RegistryTest, UserValuesAreWrittenPrivately) {
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "EasyUser", "ann"));
    ASSERT_EQ(kRegistryOk, WriteRegistryDword("Tolvane", "Count", 7));
    // Writes the same name again after another value: the new text must replace the old, and Count
    // must survive the rewrite.
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "EasyUser", "bob"));
    // A line break would spill the value onto a second line of the file, and an empty name could
    // not be looked up; both are refused with the same code.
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
    // The mask drops the file type bits and leaves the permissions. Only the owner may read or
    // write the file, and the folder below is closed to others as well.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat((root_ / "home/Tolvane").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

// A damaged line of the user's settings costs that line only: the file is
// kept as it was beside it, the rest is read and written back, every later
// write takes, and the user is told once.
TEST_F(RegistryTest, ADamagedLineIsSetAsideAndTheRestKept) {
    struct Case {
        const char* damage;
        std::string text;
        std::vector<std::string> kept;  // names still read afterwards
        // Names that must not turn up in the group afterwards. ShowWelcome is lost after the
        // broken "[Other" line because it can no longer be said to belong to Tolvane.
        std::vector<std::string> lost;
    } cases[] = {
        {"a line that is no value",
         "[Tolvane]\nSchoolID=S1\nthis is no value\nShowWelcome=\n",
         {"SchoolID", "ShowWelcome"},
         {}},
        {"a value without a name",
         "[Tolvane]\nSchoolID=S1\n=S9\nShowWelcome=1\n",
         {"SchoolID", "ShowWelcome"},
         {}},
        {"a value before any group", "Stray=1\n[Tolvane]\nSchoolID=S1\n", {"SchoolID"}, {"Stray"}},
        {"a damaged group line",
         "[Tolvane]\nSchoolID=S1\n[Other\nShowWelcome=1\n",
         {"SchoolID"},
         {"ShowWelcome"}},
        {"a cut last line", "[Tolvane]\nSchoolID=S1\nShowW", {"SchoolID"}, {"ShowW"}},
    };
    const fs::path file = root_ / "home/Tolvane/Tolvane.conf";
    for (const Case& c : cases) {
        for (bool writeFirst : {false, true}) {
            // Clears the backup of the previous round too; otherwise the next one would get a
            // numbered name and the check for ".damaged" would fail.
            fs::remove_all(root_ / "home");
            Put(file, c.text);
            // Drops reports left from earlier, so that the count below covers this round only.
            Platform::TakeSetAsideSettings();
            // Met first by a write (the value the user chose is stored) or by a read.
            if (writeFirst) {
                EXPECT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "Chosen", "yes")) << c.damage;
            }

            RegistryKey key;
            ASSERT_EQ(kRegistryOk, key.Open(RegistryHive::kUser, "Tolvane")) << c.damage;
            // An empty value counts as present: "ShowWelcome=" in the first case must still be
            // found.
            for (const std::string& name : c.kept)
                EXPECT_TRUE(key.HasValue(name)) << c.damage << ": " << name;
            for (const std::string& name : c.lost)
                EXPECT_FALSE(key.HasValue(name)) << c.damage << ": " << name;
            std::string school;
            EXPECT_EQ(kRegistryOk, key.ReadString("SchoolID", school)) << c.damage;
            EXPECT_EQ("S1", school) << c.damage;
            // Chosen exists only in the rounds that began with a write, which shows that this
            // write was stored despite the damage.
            EXPECT_EQ(writeFirst, key.HasValue("Chosen")) << c.damage;

            // The file as it was, kept beside it; told once.
            const std::vector<std::string> told = Platform::TakeSetAsideSettings();
            // One report even when both the write and the read came across the file.
            ASSERT_EQ(1u, told.size()) << c.damage;
            EXPECT_EQ(file.string() + ".damaged", told[0]) << c.damage;
            std::ifstream backup(told[0], std::ios::binary);
            // The backup must match the damaged text byte for byte, including a missing final line
            // break.
            EXPECT_EQ(c.text, std::string(std::istreambuf_iterator<char>(backup), {})) << c.damage;
            EXPECT_TRUE(Platform::TakeSetAsideSettings().empty()) << c.damage;

            // Later writes take, and nothing more is set aside.
            EXPECT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "SchoolID", "S2")) << c.damage;
            EXPECT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "ShowWelcome", "")) << c.damage;
            // Opened again to load the file as the two writes left it.
            ASSERT_EQ(kRegistryOk, key.Open(RegistryHive::kUser, "Tolvane")) << c.damage;
            EXPECT_EQ(kRegistryOk, key.ReadString("SchoolID", school)) << c.damage;
            EXPECT_EQ("S2", school) << c.damage;
            EXPECT_TRUE(Platform::TakeSetAsideSettings().empty()) << c.damage;
        }
    }
}

// A second damage keeps the first backup, and the same damage met again
// (the rewrite failed) makes no second copy; a file that cannot be read at
// all is never overwritten.
TEST_F(RegistryTest, BackupsAreNeverOverwrittenAndAnUnreadableFileIsLeftAlone) {
    const fs::path file = root_ / "home/Tolvane/Tolvane.conf";
    Put(file, "[Tolvane]\nfirst damage\n");
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "SchoolID", "S1"));
    // Puts the same damage back, as if the repaired file had never been stored. Its text equals
    // the existing backup, so no further copy may appear.
    Put(file, "[Tolvane]\nfirst damage\n");
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "SchoolID", "S1"));
    Put(file, "[Tolvane]\nsecond damage\n");
    ASSERT_EQ(kRegistryOk, WriteRegistryString("Tolvane", "SchoolID", "S2"));
    // Three damaged files were met but only two differed, so there are two names: the plain one
    // for the first text and ".1" for the second.
    EXPECT_EQ((std::vector<std::string>{file.string() + ".damaged", file.string() + ".damaged.1"}),
              Platform::TakeSetAsideSettings());
    EXPECT_FALSE(fs::exists(file.string() + ".damaged.2"));
    // Shows that the second damage went to a new name and left the first backup's text intact.
    std::ifstream first(file.string() + ".damaged");
    EXPECT_EQ("[Tolvane]\nfirst damage\n", std::string(std::istreambuf_iterator<char>(first), {}));

    // Not a file at all: refused, left as it is.
    const fs::path other = root_ / "home/Other/Other.conf";
    // A folder in the file's place cannot be read by any user, whereas permission bits would not
    // stop a test running as root.
    fs::create_directories(other);
    EXPECT_EQ(kRegistryAccess, WriteRegistryString("Other", "SchoolID", "S3"));
    EXPECT_TRUE(fs::is_directory(other));
    // Nothing was copied aside, so there is nothing to tell the user.
    EXPECT_TRUE(Platform::TakeSetAsideSettings().empty());
}

}  // namespace
