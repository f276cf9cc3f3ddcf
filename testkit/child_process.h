// Child processes of the tests and the demo. A fork of a process that runs
// threads may only make async-signal-safe calls before exec (another thread
// may hold the allocator's lock at the fork), so every child starts as a
// fresh program with posix_spawn. Every wait on one has a bound: a child
// that has not ended in time has its stack taken, is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Testkit {

struct ChildSpawn {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // NAME=value over this process's environment
    bool own_env = false;           // env alone, nothing of this process's
    int output = -1;                // its stdout and stderr, else this process's
    bool quiet = false;             // stdout to /dev/null (when no output is given)
    std::vector<int> keep;          // descriptors it inherits at the same numbers
};

// The child's pid, or -1 when it could not start.
pid_t SpawnChild(const ChildSpawn& spawn);

struct ChildEnd {
    bool ended = false;  // false: it overran its bound and was killed, or was not ours
    int status = 0;      // waitpid's status when it ended
    std::string report;  // when it did not end: what it ran, and its stack where gdb is at hand

    // The exit code, or -1 for a child killed by a signal or overrun.
    int ExitCode() const;
};

// Waits for `pid` until `bound`; `what` names the child's case in the report.
ChildEnd WaitChild(pid_t pid, std::chrono::milliseconds bound, const std::string& what);

// This test program started again for one test alone ("Suite.Name"), with
// `child_case` in TOLVANE_CHILD_CASE so that the test plays the child's part
// (see ChildCase), as gtest's threadsafe death tests do. -1 when it cannot.
// `spawn` gives its environment and output; its argv is set here.
pid_t StartTestAgain(const std::string& test, const std::string& child_case, ChildSpawn spawn = {});

// In a child of StartTestAgain, its case; nullptr in any other process.
const char* ChildCase();

}  // namespace Testkit
