// The system event log: syslog(3), with the event source's name as ident.
// A source is registered once and written through its handle; every write is
// one line "event 0x<id> category <n>: <string> | <string>…" at the level of
// the event's type. Control characters in the strings are written as blanks,
// so that one event stays one line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

enum EventType : int { kEventError = 1, kEventWarning = 2, kEventInformation = 4 };

class EventSource;  // opaque handle

// A handle for `name`, or null when the name is empty.
EventSource* RegisterEventSource(const std::string& name);
void DeregisterEventSource(EventSource* source);
// Writes one event; false when `source` is null.
bool ReportEvent(EventSource* source, int type, int category, uint32_t eventId,
                 const std::vector<std::string>& strings);

// Test seam: while set, events and registrations go to the hook instead of
// the system log. Returns the hook it replaces.
struct EventLogRecord {
    enum Kind { kRegister, kDeregister, kEvent } kind;
    std::string source;
    int type = 0;
    int category = 0;
    uint32_t eventId = 0;
    std::vector<std::string> strings;
};
using EventLogHook = std::function<void(const EventLogRecord&)>;
EventLogHook SetEventLogHook(EventLogHook hook);

}  // namespace Platform
