/*
 * Starts programs with posix_spawn and waits for them by polling against a deadline. SpawnChild
 * prepares arguments, environment, descriptors and signals; WaitChild reaps the child or, on
 * overrun, reports its stack and then kills it. The debugger that reads the stack goes through the
 * same spawning and polling, with its own bound. StartTestAgain runs this very program for one
 * test and marks it with an environment variable that ChildCase reads back. A pid may be waited
 * for only once, since after reaping it can name another process.
 */
#include "testkit/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace Testkit {

namespace {

constexpr char kChildCaseVariable[] = "TOLVANE_CHILD_CASE";
constexpr char kDebugger[] = "/usr/bin/gdb";
constexpr auto kStackBound = std::chrono::seconds(60);
constexpr auto kWaitPause = std::chrono::milliseconds(5);

// Compares up to and including the '=', so "PATH=/x" matches "PATH=/bin" but not "PATHS=/bin". An
// override without '=' matches nothing.
bool SameVariable(const std::string& a, const std::string& b) {
    const size_t equals = a.find('=');
    return equals != std::string::npos && b.compare(0, equals + 1, a, 0, equals + 1) == 0;
}

// Inherited entries that an override names are left out, because with two entries of one name a
// lookup could find the old one. With `own` set the loop does not run and only `over` remains.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& over, bool own) {
    std::vector<std::string> env;
    for (char** entry = environ; !own && *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& o : over) replaced = replaced || SameVariable(o, text);
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), over.begin(), over.end());
    return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn; the closing
// null marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

enum class Reaped { kEnded, kOverran, kNotOurs };

// Waits for `pid` until `bound`; kEnded with its status once it ended.
// kNotOurs (no child of ours, e.g. reaped elsewhere): its pid may already
// name another process, which must not be touched.
Reaped Reap(pid_t pid, std::chrono::milliseconds bound, int& status) {
    // The steady clock keeps the bound right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Tested before the deadline, so a child that has already ended counts as ended even with
        // a bound of zero.
        if (done == pid) return Reaped::kEnded;
        if (done < 0 && errno == ECHILD) return Reaped::kNotOurs;
        if (std::chrono::steady_clock::now() >= end) return Reaped::kOverran;
        std::this_thread::sleep_for(kWaitPause);
    }
}

// SIGKILL cannot be caught, so the wait without a bound is expected to be short. It is repeated
// when a signal interrupts it; otherwise the child would stay a zombie.
void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
}

// Every thread's stack of `pid`, by gdb within its own bound; "" without gdb.
std::string StackOf(pid_t pid) {
    if (access(kDebugger, X_OK) != 0) return "";
    char name[] = "/tmp/tolvane-stack-XXXXXX";
    const int out = mkstemp(name);
    if (out < 0) return "";
    // The file lives on through the descriptor alone and disappears when that is closed, even if
    // this process dies first.
    unlink(name);
    ChildSpawn gdb;
    gdb.argv = {kDebugger, "-nx", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"};
    gdb.output = out;
    const pid_t debugger = SpawnChild(gdb);
    int status = 0;
    if (debugger > 0 && Reap(debugger, kStackBound, status) == Reaped::kOverran) KillAndReap(debugger);
    std::string text;
    char buffer[4096];
    // The debugger wrote through a duplicate of this descriptor, which shares its offset, so
    // reading must first go back to the start.
    lseek(out, 0, SEEK_SET);
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out);
    return text;
}

// What a child that overran `bound` ran, and its stack, taken before it is killed.
std::string OverrunReport(pid_t pid, std::chrono::milliseconds bound, const std::string& what) {
    std::ostringstream report;
    report << "the child for " << what << " (pid " << pid << ") did not end within " << bound.count()
           << " ms: killed";
    const std::string stack = StackOf(pid);
    if (!stack.empty()) report << "; its stack:\n" << stack;
    return report.str();
}

}  // namespace

pid_t SpawnChild(const ChildSpawn& spawn) {
    if (spawn.argv.empty()) return -1;
    // posix_spawn takes pointers to writable strings, hence the copies; they must outlive the call
    // below.
    std::vector<std::string> argv = spawn.argv;
    std::vector<std::string> env = EnvironmentWith(spawn.env, spawn.own_env);
    std::vector<char*> argp = Pointers(argv);
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A given output takes both streams and overrides `quiet`, which silences stdout and leaves
    // stderr visible.
    if (spawn.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, spawn.output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, spawn.output, STDERR_FILENO);
    } else if (spawn.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    for (const int fd : spawn.keep)
        posix_spawn_file_actions_adddup2(&actions, fd, fd);  // clears close-on-exec
    // A fresh program: no signal blocked, none ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The result is an error number, not -1 with errno. argp[0] is used as a path, without a
    // search through PATH.
    if (posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ChildEnd::ExitCode() const {
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildEnd WaitChild(pid_t pid, std::chrono::milliseconds bound, const std::string& what) {
    ChildEnd end;
    // Must not reach waitpid or kill, where -1 stands for any child or for every process that may
    // be signalled.
    if (pid <= 0) {
        end.report = "the child for " + what + " did not start";
        return end;
    }
    switch (Reap(pid, bound, end.status)) {
        case Reaped::kEnded:
            end.ended = true;
            break;
        case Reaped::kNotOurs:
            end.report = "the child for " + what + " (pid " + std::to_string(pid) + ") was not ours to wait for";
            break;
        case Reaped::kOverran:
            // The report comes before the kill because the debugger can only attach to a living
            // process.
            end.report = OverrunReport(pid, bound, what);
            KillAndReap(pid);
            break;
    }
    return end;
}

pid_t StartTestAgain(const std::string& test, const std::string& child_case, ChildSpawn spawn) {
    if (ChildCase()) return -1;  // a child plays its part; it never starts the test over
    std::error_code error;
    // If the link cannot be read the path is empty, the spawn fails and the caller gets -1.
    spawn.argv = {std::filesystem::read_symlink("/proc/self/exe", error).string(), "--gtest_filter=" + test,
                  "--gtest_brief=1"};
    spawn.env.push_back(std::string(kChildCaseVariable) + "=" + child_case);
    return SpawnChild(spawn);
}

const char* ChildCase() {
    return std::getenv(kChildCaseVariable);
}

}  // namespace Testkit
