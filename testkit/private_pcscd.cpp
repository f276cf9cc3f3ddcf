#include "testkit/private_pcscd.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace Testkit {

namespace {

constexpr char kLockFile[] = "/tmp/tolvane-pcscd.lock";
constexpr char kSystemRunFolder[] = "/run/pcscd";  // fixed in the daemon
constexpr char kDriverFolder[] = "/usr/lib/pcsc/drivers";
constexpr char kPcscd[] = "/usr/sbin/pcscd";
constexpr char kVpcdDriver[] = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr auto kPause = std::chrono::milliseconds(50);
constexpr int kWaitTries = 200;  // ten seconds in pauses

bool PortFree(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);  // the vpcd driver listens on every address
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// An ephemeral port whose next one is free too.
int FreePortPair() {
    for (int tries = 0; tries < 50; ++tries) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        if (port > 0 && port < 65535 && PortFree(port) && PortFree(port + 1)) return port;
    }
    return 0;
}

template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < kWaitTries; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(kPause);
    }
    return condition();
}

// The daemon's run folder of this process: one path for the process's life,
// since the client library keeps the socket name it first read.
std::string RunFolder() {
    return "/tmp/tolvane-pcscd-run-" + std::to_string(getpid());
}

// The USB driver bundles the daemon would load for hot-plugged readers.
std::vector<std::string> DriverBundles() {
    std::vector<std::string> bundles;
    DIR* folder = opendir(kDriverFolder);
    if (!folder) return bundles;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".bundle") == 0)
            bundles.push_back(std::string(kDriverFolder) + "/" + name);
    }
    closedir(folder);
    return bundles;
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty()) return;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            if (rmdir(path.c_str()) != 0) unlink(path.c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

}  // namespace

std::string PrivatePcscd::SocketPath() {
    return RunFolder() + "/pcscd.comm";
}

std::string PrivatePcscd::Start() {
    Stop();
    // Every user of the machine takes the one lock: a file another user
    // made is locked through a descriptor for reading.
    lockFd_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd_ >= 0) fchmod(lockFd_, 0666);
    if (lockFd_ < 0) lockFd_ = open(kLockFile, O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) return std::string("cannot lock ") + kLockFile;

    // The mount point of the private run folder. The daemon makes the same
    // folder when it first runs; nothing is put into the machine's one.
    struct stat info;
    if (stat(kSystemRunFolder, &info) != 0 && mkdir(kSystemRunFolder, 0755) != 0 && errno != EEXIST)
        return std::string("cannot make ") + kSystemRunFolder;

    port_ = FreePortPair();
    if (!port_) return "no free pair of loopback ports";
    char dir[] = "/tmp/tolvane-pcscd-XXXXXX";
    if (!mkdtemp(dir)) return "cannot make a configuration folder";
    dir_ = dir;
    const std::string config = dir_ + "/config";
    const std::string empty = dir_ + "/empty";
    const std::string run = RunFolder();
    RemoveFolder(run);  // left by an earlier start in this process
    if (mkdir(config.c_str(), 0700) != 0 || mkdir(empty.c_str(), 0700) != 0 || mkdir(run.c_str(), 0755) != 0)
        return "cannot make the daemon's folders";
    {
        std::ofstream conf(config + "/vpcd");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", port_);
        conf << "FRIENDLYNAME \"Tolvane test vpcd\"\n"
             << "DEVICENAME /dev/null:" << hex << "\n"
             << "LIBPATH " << kVpcdDriver << "\n"
             << "CHANNELID " << hex << "\n";
    }
    // Before any client call of this process: the library keeps the name.
    setenv("PCSCLITE_CSOCK_NAME", SocketPath().c_str(), 1);

    // Everything the child needs is made before the fork: after it only
    // system calls run.
    const std::string log = dir_ + "/pcscd.log";
    const std::vector<std::string> bundles = DriverBundles();
    // Without root, the mounts are made in a user namespace of the daemon's
    // own, where this user is root over them and over nothing else.
    const bool root = geteuid() == 0;
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1\n";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1\n";
    pid_ = fork();
    if (pid_ < 0) return "cannot start pcscd";
    if (pid_ == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        auto fail = [](const char* what) {
            const int error = errno;
            dprintf(STDERR_FILENO, "private pcscd: %s: %s\n", what, strerror(error));
            _exit(126);
        };
        // The daemon stops on SIGTERM even when its starter keeps signals blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its daemon along
        auto write_proc = [&fail](const char* path, const std::string& text) {
            const int fd = open(path, O_WRONLY | O_CLOEXEC);
            if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                fail(path);
            close(fd);
        };
        if (root) {
            if (unshare(CLONE_NEWNS) != 0) fail("unshare");
        } else {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("user namespace");
            write_proc("/proc/self/setgroups", "deny");
            write_proc("/proc/self/uid_map", uidMap);
            write_proc("/proc/self/gid_map", gidMap);
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
        if (mount(run.c_str(), kSystemRunFolder, nullptr, MS_BIND, nullptr) != 0) fail("run folder");
        for (const std::string& bundle : bundles) {
            if (mount(empty.c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr) != 0) fail("driver bundle");
        }
        execl(kPcscd, kPcscd, "--foreground", "--config", config.c_str(), static_cast<char*>(nullptr));
        fail("exec");
    }
    const std::string socket = SocketPath();
    const pid_t child = pid_;
    if (!WaitFor(
            [&] { return access(socket.c_str(), F_OK) == 0 || waitpid(child, nullptr, WNOHANG) == child; }) ||
        access(socket.c_str(), F_OK) != 0) {
        return "pcscd did not open its socket:\n" + Log();
    }
    // The lock guards the choice of ports: once the reader listens on them,
    // the next start (a test beside the local demo) may go ahead.
    WaitFor([this] { return !PortFree(port_); });
    close(lockFd_);
    lockFd_ = -1;
    return "";
}

void PrivatePcscd::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < kWaitTries && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(kPause);
        if (done == 0) {  // did not stop
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::remove((dir_ + "/config/vpcd").c_str());
        rmdir((dir_ + "/config").c_str());
        rmdir((dir_ + "/empty").c_str());
        std::remove((dir_ + "/pcscd.log").c_str());
        rmdir(dir_.c_str());
        dir_.clear();
        RemoveFolder(RunFolder());
    }
    if (lockFd_ >= 0) {
        close(lockFd_);  // releases the lock
        lockFd_ = -1;
    }
}

std::string PrivatePcscd::Log() const {
    std::ifstream in(dir_ + "/pcscd.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Testkit
