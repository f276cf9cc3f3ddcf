// The management history's rows: a policy's identifier or a queued change,
// and local times on a twelve-hour clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/policy/manage_logs_dialog.h"
#include "token/token_id.h"

namespace Varnock {
namespace {

// Pins the time zone to UTC, turns one log entry and a changed copy of it into rows, compares the
// cells, and puts the process's TZ back at the end.
TEST(ManagementLogRows, PolicyOrChangeAndTwelveHourTimes) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv can invalidate the text getenv points to.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    ManagementLogEntry policy;
    policy.policy_id = {0x03, 0, 0, 0, 0x01, 0xAB};
    policy.token = ParseTokenId("12-00-00-00-07");
    policy.name = "Art \xc3\xa4";
    policy.address = "192.0.2.9";
    policy.time = 1700000000;  // 14 November 2023 22:13:20 UTC
    const auto row = ManagementLogRow(policy);
    EXPECT_EQ(L"03-00-00-00-01-AB", row[0]);
    EXPECT_EQ(L"Art \u00e4", row[1]);
    EXPECT_EQ(L"12-00-00-00-07", row[2]);
    EXPECT_EQ(L"11/14/2023 10:13 PM", row[3]);
    EXPECT_EQ(L"192.0.2.9", row[4]);

    ManagementLogEntry change = policy;
    // The first byte, 05 instead of 03, is enough to replace the identifier with the fixed text.
    change.policy_id = {0x05, 0, 0, 0, 0x01, 0xAB};
    // 22:13 becomes 10:13 on the same day, so only the AM/PM mark differs.
    change.time -= 12 * 3600;
    EXPECT_EQ(L"MANAGEMENT CHANGE", ManagementLogRow(change)[0]);
    EXPECT_EQ(L"11/14/2023 10:13 AM", ManagementLogRow(change)[3]);
    if (saved) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
}  // namespace Varnock
