// Record times as the dialogs show them: "%m/%d/%Y %I:%M %p" in local time.
// Written by hand rather than with strftime: "%p" follows the locale and is
// empty in many of them (GTK sets the locale), and the dialogs always say
// "AM" or "PM".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Platform {

// The fields of a broken-down time, e.g. "07/04/2026 09:05 PM".
std::string FormatRecordTime(const std::tm& local);
// Seconds since 1970 in the local time zone; empty when the time cannot be
// broken down (out of range for the system).
std::string FormatRecordTime(int64_t secondsSince1970);
// The same with seconds, "%m/%d/%Y %I:%M:%S %p", e.g. "07/04/2026 09:05:30 PM"
// (the moment a PIN expires, in the event log).
std::string FormatRecordTimeWithSeconds(int64_t secondsSince1970);

}  // namespace Platform
