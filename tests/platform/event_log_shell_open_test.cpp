/*
 * Checks two platform services through their test hooks: opening an address in the desktop's
 * program, and reporting to the event log. Each test installs a hook that collects what the
 * service passes on, makes its calls, and compares both the return values and the collected
 * entries. The hooks are process-wide and capture local vectors by reference, so they are removed
 * with nullptr once the calls are done.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/event_log.h"
#include "platform/shell_open.h"

namespace {

TEST(ShellOpen, OnlyWebAndMailAddresses) {
    // The scheme is matched without regard to case, and a web address needs a host. A mail address
    // needs a recipient or some header text: "mailto:?subject=..." passes, a bare "mailto:?" does
    // not. A space or line break rules an address out.
    struct Case {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://www.test.invalid/a?b=c#d", true},
        {"HTTP://www.test.invalid/", true},
        {"mailto:help@test.invalid", true},
        {"https:///no-host", false},
        {"mailto:?subject=Link&body=vnv://h/03-00-00-00-00-07/", true},
        {"mailto:", false},
        {"mailto:?", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"vnv://vault.test.invalid/?session=02", false},
        {"ftp://files.test.invalid/", false},
        {"https://www.test.invalid/a b", false},
        {"https://www.test.invalid/\n", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    std::vector<std::string> opened;
    Platform::SetShellOpenHook([&](const std::string& address) {
        opened.push_back(address);
        return 0;
    });
    for (const Case& c : cases) {
        EXPECT_EQ(c.openable, Platform::IsOpenableAddress(c.address)) << c.address;
        // Emptied for each case, so the count below belongs to this address alone.
        opened.clear();
        // The predicate and the opening call must agree. A refused address must also never get as
        // far as the hook, which the count of 0 shows.
        EXPECT_EQ(c.openable ? Platform::kShellOpenOk : Platform::kShellOpenRefused,
                  Platform::ShellOpen(c.address))
            << c.address;
        EXPECT_EQ(c.openable ? 1u : 0u, opened.size()) << c.address;
    }
    Platform::SetShellOpenHook(nullptr);
}

TEST(EventLog, EventsGoToTheHookWithTheirStrings) {
    std::vector<Platform::EventLogRecord> records;
    Platform::SetEventLogHook([&](const Platform::EventLogRecord& r) { records.push_back(r); });
    Platform::EventSource* source = Platform::RegisterEventSource("Test Source");
    ASSERT_NE(nullptr, source);
    EXPECT_TRUE(
        Platform::ReportEvent(source, Platform::kEventInformation, 0, 0x60000006, {"01-02", "line\nbreak"}));
    // A null source gives false and must leave no record, and so must the empty source name below;
    // the total of three relies on both.
    EXPECT_FALSE(Platform::ReportEvent(nullptr, Platform::kEventInformation, 0, 1, {}));
    Platform::DeregisterEventSource(source);
    EXPECT_EQ(nullptr, Platform::RegisterEventSource(""));
    Platform::SetEventLogHook(nullptr);
    // Stops the test on a wrong count, since records[0] to records[2] are read next.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(Platform::EventLogRecord::kRegister, records[0].kind);
    EXPECT_EQ("Test Source", records[0].source);
    EXPECT_EQ(Platform::EventLogRecord::kEvent, records[1].kind);
    EXPECT_EQ(0x60000006u, records[1].eventId);
    // The line break arrives unchanged: the strings are handed over as given, with no escaping on
    // the way.
    EXPECT_EQ((std::vector<std::string>{"01-02", "line\nbreak"}), records[1].strings);
    EXPECT_EQ(Platform::EventLogRecord::kDeregister, records[2].kind);
}

}  // namespace
