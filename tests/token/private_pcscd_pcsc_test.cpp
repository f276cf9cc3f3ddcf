// The private pcscd on a machine that others share. Each case runs this test
// program again, which makes a mount namespace of its own with fresh /tmp and /run, so
// that what is planted there and what the daemon might leave never touch
// the machine's folders: links at the names the kit once used, an
// $XDG_RUNTIME_DIR of the case's kind. Inside, the daemon starts, serves a
// card, stops, starts again and stops; /run and /tmp end as they were, the
// planted links' targets unchanged, and the readers listen only in the
// daemon's own network.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pcsc_readers.h"
#include "testkit/child_process.h"
#include "testkit/private_pcscd.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"
#include "tests/current_test.h"
#include "token/token_id.h"

namespace {

// Set for the run inside the namespace: the folder that must hold the daemon's.
constexpr char kInsideVariable[] = "TOLVANE_PCSCD_SAFETY_PARENT";
constexpr char kVictimFile[] = "/tmp/victim-file";
constexpr char kVictimFolder[] = "/tmp/victim-folder";
constexpr char kRuntimeDir[] = "/tmp/runtime";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool WriteProc(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return done;
}

// The kind of $XDG_RUNTIME_DIR a case gives the daemon.
enum class Runtime { Private, Shared, Link, Unset };

struct Case {
    const char* name;
    Runtime runtime;
};

// In the case's child, a fresh process without threads: own mounts over
// /tmp and /run, the planted links, then this program again with only the
// inside test. Returns only on failure.
void RunInside(const Case& c) {
    const bool root = geteuid() == 0;
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1\n";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1\n";
    if (unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return;
    if (!root && !(WriteProc("/proc/self/setgroups", "deny") && WriteProc("/proc/self/uid_map", uidMap) &&
                   WriteProc("/proc/self/gid_map", gidMap)))
        return;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    // A build tree under /tmp (a CI's clone) would be hidden by the fresh
    // mounts: it is held open and bound back at its own path.
    const int build = open(TOLVANE_BUILD_DIR, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (build < 0) return;
    for (const char* folder : {"/tmp", "/run"}) {
        if (mount("tmpfs", folder, "tmpfs", 0, "mode=1777") != 0) return;
    }
    if (access(TOLVANE_BUILD_DIR, F_OK) != 0) {
        std::error_code error;
        std::filesystem::create_directories(TOLVANE_BUILD_DIR, error);
        const std::string held = "/proc/self/fd/" + std::to_string(build);
        if (mount(held.c_str(), TOLVANE_BUILD_DIR, nullptr, MS_BIND | MS_REC, nullptr) != 0) return;
    }
    close(build);
    // What another user could plant in the shared folders, at the names the
    // kit used to take there.
    std::ofstream(kVictimFile) << "kept\n";
    chmod(kVictimFile, 0600);
    mkdir(kVictimFolder, 0700);
    std::ofstream(std::string(kVictimFolder) + "/kept") << "kept\n";
    symlink(kVictimFile, "/tmp/tolvane-pcscd.lock");
    symlink(kVictimFolder,
            ("/tmp/tolvane-pcscd-run-" + std::to_string(getpid())).c_str());  // exec keeps the pid

    std::string parent = kRuntimeDir;
    switch (c.runtime) {
        case Runtime::Private:
            mkdir(kRuntimeDir, 0700);
            break;
        case Runtime::Shared:
            mkdir(kRuntimeDir, 0700);
            chmod(kRuntimeDir, 0777);
            parent = TOLVANE_BUILD_DIR;
            break;
        case Runtime::Link:
            symlink(kVictimFolder, kRuntimeDir);
            parent = TOLVANE_BUILD_DIR;
            break;
        case Runtime::Unset:
            parent = TOLVANE_BUILD_DIR;
            break;
    }
    if (c.runtime == Runtime::Unset)
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", kRuntimeDir, 1);
    setenv(kInsideVariable, parent.c_str(), 1);
    unsetenv("TOLVANE_CHILD_CASE");
    const std::string filter = "--gtest_filter=PrivatePcscdInside.*";
    execl("/proc/self/exe", "private_pcscd_inside", filter.c_str(), static_cast<char*>(nullptr));
}

class PrivatePcscdSafety : public ::testing::TestWithParam<Case> {};

TEST_P(PrivatePcscdSafety, LeavesSharedFoldersAloneAndNothingBehind) {
    if (Testkit::ChildCase()) {
        RunInside(GetParam());
        std::perror("cannot run inside a namespace of its own");
        _exit(125);
    }
    char name[] = "/tmp/tolvane-pcscd-safety-XXXXXX";
    Testkit::ChildSpawn spawn;
    spawn.output = mkstemp(name);
    ASSERT_GE(spawn.output, 0);
    unlink(name);
    const Testkit::ChildEnd end =
        Testkit::WaitChild(Testkit::StartTestAgain(CurrentTest(), GetParam().name, spawn),
                           std::chrono::minutes(2), GetParam().name);
    std::string output;
    char buffer[4096];
    lseek(spawn.output, 0, SEEK_SET);
    for (ssize_t n; (n = read(spawn.output, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(spawn.output);
    ASSERT_TRUE(end.ended) << end.report << "\n" << output;
    EXPECT_EQ(end.ExitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolders, PrivatePcscdSafety,
                         ::testing::Values(Case{"Private", Runtime::Private}, Case{"Shared", Runtime::Shared},
                                           Case{"Link", Runtime::Link}, Case{"Unset", Runtime::Unset}),
                         [](const auto& info) { return std::string(info.param.name); });

// The daemon process below the kit's helper.
pid_t DaemonOf(pid_t helper) {
    std::istringstream children(
        ReadFile("/proc/" + std::to_string(helper) + "/task/" + std::to_string(helper) + "/children"));
    pid_t daemon = -1;
    children >> daemon;
    return daemon;
}

// The interfaces of a process's network, by name.
std::set<std::string> Interfaces(pid_t pid) {
    std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/net/dev"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        std::string word;
        name >> word;
        names.insert(word);
    }
    return names;
}

std::string NetworkOf(const std::string& pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", error).string();
}

TEST(PrivatePcscdInside, StartServeStopTwice) {
    const char* expected = std::getenv(kInsideVariable);
    if (!expected) GTEST_SKIP() << "runs inside PrivatePcscdSafety's namespace";
    const std::set<std::string> tmpBefore = Entries("/tmp");
    const std::set<std::string> runBefore = Entries("/run");
    const std::set<std::string> victims = Entries(kVictimFolder);

    Testkit::PrivatePcscd pcscd;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round + 1));
        ASSERT_EQ(pcscd.Start(), "");
        const std::string folder = Testkit::PrivatePcscd::Folder();
        EXPECT_EQ(folder.rfind(std::string(expected) + "/tolvane-pcscd-", 0), 0u) << folder;
        EXPECT_EQ(Mode(folder), S_IFDIR | 0700);
        EXPECT_EQ(Testkit::PrivatePcscd::SocketPath().rfind(folder + "/", 0), 0u);
        EXPECT_EQ(Entries("/run"), runBefore) << "the machine's /run is left alone";

        Testkit::TokenSimulator token{Varnock::MakeTokenId(0x31, 0x12)};
        Testkit::VpcdCard card{token};
        ASSERT_TRUE(card.Plug(pcscd, 0)) << pcscd.Log();
        const std::string reader = PcscReaders::FirstReader();
        ASSERT_FALSE(reader.empty()) << pcscd.Log();
        EXPECT_TRUE(PcscReaders::WaitForReaderState(reader, SCARD_STATE_PRESENT)) << pcscd.Log();

        // The readers listen in the daemon's own network, which has only a
        // loopback interface.
        const pid_t daemon = DaemonOf(pcscd.Pid());
        ASSERT_GT(daemon, 0);
        EXPECT_NE(NetworkOf(std::to_string(daemon)), NetworkOf("self"));
        EXPECT_EQ(Interfaces(daemon), std::set<std::string>{"lo"});

        card.Unplug();
        pcscd.Stop();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)))
            << folder << " is left";
    }
    EXPECT_EQ(Entries("/tmp"), tmpBefore);
    EXPECT_EQ(Entries("/run"), runBefore);
    if (S_ISDIR(Mode(kRuntimeDir))) {
        EXPECT_TRUE(Entries(kRuntimeDir).empty());
    }
    EXPECT_EQ(Mode(kVictimFile), S_IFREG | 0600);
    EXPECT_EQ(ReadFile(kVictimFile), "kept\n");
    EXPECT_EQ(Entries(kVictimFolder), victims);
    EXPECT_EQ(Mode(kVictimFolder), S_IFDIR | 0700);

    // Something that stands at the folder's name when the daemon starts
    // again is neither followed nor removed.
    const std::string folder = Testkit::PrivatePcscd::Folder();
    ASSERT_EQ(symlink(kVictimFolder, folder.c_str()), 0);
    EXPECT_NE(pcscd.Start().find("cannot make the private pcscd's folder"), std::string::npos);
    pcscd.Stop();
    EXPECT_TRUE(S_ISLNK(Mode(folder)));
    EXPECT_EQ(Entries(kVictimFolder), victims);
    unlink(folder.c_str());
}

}  // namespace
