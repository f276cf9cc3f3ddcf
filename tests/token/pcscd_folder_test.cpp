// Where the test kit's private pcscd makes its folder: the first candidate
// under which its socket's name fits a socket address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/private_pcscd.h"

namespace {

TEST(PcscdFolder, TheFirstFolderWhereTheSocketNameFits) {
    // 75 characters, as a CI clone's build tree: with the folder and the
    // socket below it, beyond the 108 bytes of a socket address.
    const std::string longBuild = "/builds/" + std::string(67, 'b');
    ASSERT_EQ(longBuild.size(), 75u);
    const std::string justFits = "/" + std::string(64, 'f');
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::string chosen;
    } cases[] = {
        {"runtime folder", {"/run/user/1000", "/src/build", "/tmp", "/tmp"}, "/run/user/1000"},
        {"no runtime folder: the build tree", {"", "/src/build", "/var/tmp", "/tmp"}, "/src/build"},
        {"build tree too long: TMPDIR", {"", longBuild, "/var/tmp", "/tmp"}, "/var/tmp"},
        {"no TMPDIR: /tmp", {"", longBuild, "", "/tmp"}, "/tmp"},
        {"the longest that fits", {justFits + "f", justFits}, justFits},
        {"none fits", {longBuild, longBuild}, ""},
        {"none given", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Testkit::PcscdFolderParent(c.candidates), c.chosen) << c.name;
}

}  // namespace
