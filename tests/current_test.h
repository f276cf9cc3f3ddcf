// The running test's name as a gtest filter takes it ("Suite.Name"), for
// running it again in a fresh process (Testkit::StartTestAgain).
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string CurrentTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}
