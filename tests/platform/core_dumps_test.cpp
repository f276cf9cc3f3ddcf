#include "platform/core_dumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/secure_memory.h"
#include "testkit/child_process.h"
#include "tests/current_test.h"

namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string VmFlagsAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

// A process that marks itself non-dumpable can no longer be dumped or
// attached to; run in a child so the test process keeps its own state.
TEST(CoreDumpsTest, TheProcessIsMarkedNonDumpable) {
    if (Testkit::ChildCase()) {
        const bool marked = Platform::MakeProcessNonDumpable();
        _exit(marked && prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    const Testkit::ChildEnd child = Testkit::WaitChild(Testkit::StartTestAgain(CurrentTest(), "mark"),
                                                       std::chrono::seconds(60), "marking");
    ASSERT_TRUE(child.ended) << child.report;
    EXPECT_EQ(child.ExitCode(), 0);
}

// Locked secret memory is left out of core dumps ("dd" in the mapping's flags).
TEST(CoreDumpsTest, LockedSecretsAreLeftOutOfCoreDumps) {
    Platform::SecureBytes key(48, 0x5A);
    const std::string flags = VmFlagsAt(key.data());
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(std::string::npos, flags.find(" dd")) << flags;
}

}  // namespace
