// The user key's two values, in a configuration folder of the test's own.
#include "app/user_key.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace {

// XDG_CONFIG_HOME points into a fresh folder, so each test starts without a user key and leaves
// the real configuration alone.
class UserKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::string(g_get_tmp_dir()) + "/tolvane-user-key-XXXXXX";
        ASSERT_NE(g_mkdtemp(home.data()), nullptr);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    // The request as another program sets it.
    void SetShowWelcome(const std::string& value) {
        ASSERT_EQ(Platform::WriteRegistryString(App::kUserKeyPath, "ShowWelcome", value), 0);
    }
    std::string home;
};

// A missing key means a first start. Saving a school id creates the key, which ends that state. A
// stored "1" asks for the welcome once, since taking it uses it up; an empty value asks for
// nothing.
TEST_F(UserKeyTest, WelcomeOnFirstStartAndOnRequestOnce) {
    EXPECT_TRUE(App::TakeShowWelcome());  // no user key yet
    App::SaveSchoolId("S1");
    EXPECT_FALSE(App::TakeShowWelcome());
    SetShowWelcome("1");
    EXPECT_TRUE(App::TakeShowWelcome());
    EXPECT_FALSE(App::TakeShowWelcome());  // taken
    SetShowWelcome("");
    EXPECT_FALSE(App::TakeShowWelcome());
}

TEST_F(UserKeyTest, SchoolIdTable) {
    struct Case {
        const char* name;
        std::string stored;
        std::string read;
    };
    // Values of 24 characters read as empty and are not shortened to 23. The accented literal is
    // split because the "c" after \xa9 would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain", "S1", "S1"},
        {"23 characters fit", std::string(23, 'a'), std::string(23, 'a')},
        {"24 do not", std::string(24, 'a'), ""},
        {"non-ASCII",
         "\xc3\xa9"
         "cole",
         "\xc3\xa9"
         "cole"},
        {"empty", "", ""},
    };
    EXPECT_EQ(App::LoadSchoolId(), "");  // missing
    for (const Case& c : cases) {
        App::SaveSchoolId(c.stored);
        EXPECT_EQ(App::LoadSchoolId(), c.read) << c.name;
    }
}

}  // namespace
