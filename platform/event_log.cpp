/*
 * Sends events to syslog, or to a hook when one is installed. RegisterEventSource hands out a heap
 * object that the caller gives back through DeregisterEventSource; in between, ReportEvent uses
 * its name as the syslog ident. One mutex guards both the hook and the openlog, syslog and
 * closelog sequence, since both are state of the whole process.
 */
#include "platform/event_log.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>

namespace Platform {

class EventSource {
public:
    explicit EventSource(std::string name) : name(std::move(name)) {}
    const std::string name;
};

namespace {

std::mutex g_mutex;
EventLogHook g_hook;

// Types outside the listed ones are logged at information level too.
int SyslogLevel(int type) {
    switch (type) {
        case kEventError:
            return LOG_ERR;
        case kEventWarning:
            return LOG_WARNING;
        default:
            return LOG_INFO;
    }
}

std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

// The hook is copied under the lock and called after its release, so a hook may itself report
// events or replace the hook without deadlocking.
void Notify(const EventLogRecord& record) {
    EventLogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_hook;
    }
    if (hook) hook(record);
}

bool Hooked() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<bool>(g_hook);
}

}  // namespace

EventSource* RegisterEventSource(const std::string& name) {
    if (name.empty()) return nullptr;
    Notify({EventLogRecord::kRegister, name, 0, 0, 0, {}});
    return new EventSource(name);
}

void DeregisterEventSource(EventSource* source) {
    if (source == nullptr) return;
    Notify({EventLogRecord::kDeregister, source->name, 0, 0, 0, {}});
    delete source;
}

bool ReportEvent(EventSource* source, int type, int category, uint32_t eventId,
                 const std::vector<std::string>& strings) {
    if (source == nullptr) return false;
    if (Hooked()) {
        // The hook gets the strings as given, without the blanks that OneLine puts in for syslog.
        Notify({EventLogRecord::kEvent, source->name, type, category, eventId, strings});
        return true;
    }
    char head[64];
    std::snprintf(head, sizeof head, "event 0x%08X category %d", eventId, category);
    std::string line = head;
    // Id 0x2A, category 3 and the strings "a" and "b" give "event 0x0000002A category 3: a | b".
    for (size_t i = 0; i < strings.size(); ++i) line += (i == 0 ? ": " : " | ") + OneLine(strings[i]);
    // syslog has one ident per process: set the source's for this line only.
    std::lock_guard<std::mutex> lock(g_mutex);
    // openlog keeps the pointer instead of copying the ident, so the source must live until
    // closelog.
    openlog(source->name.c_str(), LOG_PID, LOG_USER);
    syslog(SyslogLevel(type), "%s", line.c_str());
    closelog();
    return true;
}

EventLogHook SetEventLogHook(EventLogHook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_hook, hook);
    return hook;
}

}  // namespace Platform
