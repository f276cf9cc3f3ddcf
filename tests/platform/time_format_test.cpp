/*
 * Checks the text FormatRecordTime makes, month first with a 12-hour clock, from a broken-down
 * time and from a count of seconds since 1970. The second form depends on the process's time zone,
 * so that test sets TZ and puts it back at the end.
 */
#include "platform/time_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

// std::tm counts years from 1900 and months from 0, so July 2026 is stored as 126 and 6. Fields
// not set here, such as the weekday, stay zero.
std::tm At(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

TEST(RecordTime, TwelveHourClockWithOurOwnAmPm) {
    struct Case {
        const char* name;
        std::tm time;
        const char* text;
    } cases[] = {
        {"midnight is 12 AM", At(2026, 1, 2, 0, 0), "01/02/2026 12:00 AM"},
        {"morning", At(2026, 7, 4, 9, 5), "07/04/2026 09:05 AM"},
        {"last minute before noon", At(2026, 12, 31, 11, 59), "12/31/2026 11:59 AM"},
        {"noon is 12 PM", At(1999, 3, 9, 12, 0), "03/09/1999 12:00 PM"},
        {"evening", At(2026, 7, 4, 21, 5), "07/04/2026 09:05 PM"},
        {"last minute of the day", At(2026, 10, 10, 23, 59), "10/10/2026 11:59 PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::FormatRecordTime(c.time), c.text) << c.name;
}

TEST(RecordTime, SecondsInLocalTimeWhateverTheLocale) {
    const char* savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards savedTz serves
    // just to tell whether TZ was set.
    const std::string saved = savedTz ? savedTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // A locale whose "%p" is empty must not change the text.
    std::setlocale(LC_TIME, "C.UTF-8");
    EXPECT_EQ(Platform::FormatRecordTime(int64_t{0}), "01/01/1970 12:00 AM");
    EXPECT_EQ(Platform::FormatRecordTime(int64_t{1784998800}), "07/25/2026 05:00 PM");
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    // The same instant as above: New York is four hours behind UTC in July, so 17:00 becomes
    // 13:00.
    EXPECT_EQ(Platform::FormatRecordTime(int64_t{1784998800}), "07/25/2026 01:00 PM") << "local time";
    // An empty TZ is not the same as an unset one, hence the two branches.
    if (savedTz) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
