/*
 * Turns a time into fixed-format text: the overloads taking seconds first break them down to local
 * time, and Format writes the fields.
 */
#include "platform/time_format.h"

#include <cstdio>

namespace Platform {

namespace {

std::string Format(const std::tm& local, bool seconds) {
    // Hours 0 and 12 both show as 12, told apart by the half: 0 gives 12 AM, 12 gives 12 PM, 21
    // gives 09 PM.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    const char* half = local.tm_hour < 12 ? "AM" : "PM";
    char text[64];
    if (seconds) {
        // tm_mon counts from 0 and tm_year from 1900, so 6 and 126 print as 07 and 2026.
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                      local.tm_year + 1900, hour12, local.tm_min, local.tm_sec, half);
    } else {
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                      local.tm_year + 1900, hour12, local.tm_min, half);
    }
    return text;
}

bool BreakDown(int64_t secondsSince1970, std::tm& local) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    // localtime_r fills the caller's struct, so threads share no static result.
    return localtime_r(&t, &local) != nullptr;
}

}  // namespace

std::string FormatRecordTime(const std::tm& local) {
    return Format(local, false);
}

std::string FormatRecordTime(int64_t secondsSince1970) {
    std::tm local{};
    return BreakDown(secondsSince1970, local) ? Format(local, false) : std::string();
}

std::string FormatRecordTimeWithSeconds(int64_t secondsSince1970) {
    std::tm local{};
    return BreakDown(secondsSince1970, local) ? Format(local, true) : std::string();
}

}  // namespace Platform
