#include "testkit/private_pcscd.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifndef TOLVANE_BUILD_DIR
#error "the test kit needs the build folder"
#endif

namespace Testkit {

namespace {

constexpr char kSystemRun[] = "/run";  // the daemon's socket folder is fixed below it
constexpr char kSocketBelowRun[] = "/pcscd/pcscd.comm";
constexpr char kFolderBelowParent[] = "/tolvane-pcscd-XXXXXX";
constexpr char kDriverFolder[] = "/usr/lib/pcsc/drivers";
constexpr char kPcscd[] = "/usr/sbin/pcscd";
constexpr char kVpcdDriver[] = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
// Inside the daemon's own network any port is free: vpcd's usual one.
constexpr int32_t kReaderPort = 0x8C7B;
// vpcd gives each configured reader two slots, which share one table of the
// driver's: two entries of one driver file overwrite each other's slots.
// Every pair after the first loads its own copy of the driver, so each has
// its table; pair k listens on kReaderPort + 2k and + 2k + 1.
constexpr int kSlotsPerDriver = 2;
constexpr auto kPause = std::chrono::milliseconds(50);
constexpr int kWaitTries = 200;  // ten seconds in pauses
constexpr int kReplySeconds = 5;
constexpr int kDaemonStopTries = 100;  // five seconds in pauses of 50 ms, within the starter's ten

volatile sig_atomic_t gStopRequested = 0;

void OnStop(int) {
    gStopRequested = 1;
}
void OnChild(int) {}  // only interrupts the helper's wait

template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < kWaitTries; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(kPause);
    }
    return condition();
}

// The process's folder: one name for the process's life, since the client
// library keeps the socket name it first read.
std::string& ProcessFolder() {
    static std::string folder;
    return folder;
}

std::string RunFolder(const std::string& folder) {
    return folder + "/run";
}

// $XDG_RUNTIME_DIR when it is a real folder of this user that nobody else
// may enter, else "".
std::string PrivateRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return "";
    struct stat info;
    if (lstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return "";
    return dir;
}

// Makes the process's folder: with mkdtemp the first time; under the same
// name later, which only succeeds when nothing stands there.
std::string MakeFolder() {
    std::string& folder = ProcessFolder();
    if (!folder.empty()) {
        if (mkdir(folder.c_str(), 0700) != 0)
            return "cannot make the private pcscd's folder " + folder + ": " + std::strerror(errno);
        return "";
    }
    // A build tree deep in a CI clone can be too long a path for a socket:
    // then a temporary folder, made with mkdtemp (a name nobody can guess,
    // only this user may enter).
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = PcscdFolderParent(
        {PrivateRuntimeDir(), TOLVANE_BUILD_DIR, tmp != nullptr && tmp[0] == '/' ? tmp : "", "/tmp"});
    if (parent.empty()) return "the private pcscd's socket would have too long a name in every folder tried";
    std::string name = parent + kFolderBelowParent;
    if (!mkdtemp(name.data()))
        return "cannot make a private folder under " + parent + ": " + std::strerror(errno);
    folder = name;
    return "";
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

// The daemon's readers: one vpcd entry for each pair of readers, the pairs
// after the first with a copy of the driver in `drivers` (the daemon reads
// every file of `config`).
std::string WriteConfiguration(const std::string& config, const std::string& drivers) {
    std::ofstream conf(config + "/vpcd");
    for (int pair = 0; pair < PrivatePcscd::kReaders / kSlotsPerDriver; ++pair) {
        std::string driver = kVpcdDriver;
        if (pair > 0) {
            driver = drivers + "/libifdvpcd-" + std::to_string(pair) + ".so";
            std::error_code error;
            if (!std::filesystem::copy_file(kVpcdDriver, driver, error))
                return "cannot copy the vpcd driver into " + drivers + ": " + error.message();
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(kReaderPort + kSlotsPerDriver * pair));
        conf << "FRIENDLYNAME \"Tolvane test vpcd " << pair << "\"\n"
             << "DEVICENAME /dev/null:" << hex << "\n"
             << "LIBPATH " << driver << "\n"
             << "CHANNELID " << hex << "\n\n";
    }
    if (!conf.flush()) return "cannot write the daemon's configuration in " + config;
    return "";
}

[[noreturn]] void Fail(const char* what) {
    const int error = errno;
    dprintf(STDERR_FILENO, "private pcscd: %s: %s\n", what, strerror(error));
    _exit(126);
}

void WriteProc(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail(path);
    close(fd);
}

// A new network namespace starts with its loopback interface down.
void LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) Fail("loopback");
    request.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) Fail("loopback up");
    close(fd);
}

int ConnectInside(int32_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Answers with one byte, and the socket when there is one.
void Reply(int channel, int fd) {
    char ok = fd >= 0 ? 1 : 0;
    iovec data{&ok, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    sendmsg(channel, &message, MSG_NOSIGNAL);
}

// The helper inside the namespaces, the daemon's parent: connects cards to
// the readers on request until it is asked to stop, its starter goes away or
// the daemon ends, and stops the daemon before it ends itself.
[[noreturn]] void ServeCards(int channel, pid_t daemon, const sigset_t& waiting) {
    for (;;) {
        int status = 0;
        if (waitpid(daemon, &status, WNOHANG) == daemon)
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (gStopRequested) break;
        pollfd request{channel, POLLIN, 0};
        if (ppoll(&request, 1, nullptr, &waiting) < 0) continue;  // a signal
        int32_t port = 0;
        if (!(request.revents & POLLIN) || recv(channel, &port, sizeof port, 0) != sizeof port) break;
        const int fd = ConnectInside(port);
        Reply(channel, fd);
        if (fd >= 0) close(fd);
    }
    // A daemon that does not stop within five seconds is killed, so that
    // its starter never removes the folder under a running daemon.
    kill(daemon, SIGTERM);
    for (int i = 0; i < kDaemonStopTries; ++i) {
        if (waitpid(daemon, nullptr, WNOHANG) == daemon) _exit(0);
        const timespec pause{0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
    _exit(0);
}

}  // namespace

std::string PrivatePcscd::Folder() {
    return ProcessFolder();
}

std::string PrivatePcscd::SocketPath() {
    const std::string& folder = ProcessFolder();
    return folder.empty() ? "" : RunFolder(folder) + kSocketBelowRun;
}

std::string PcscdFolderParent(const std::vector<std::string>& candidates) {
    const size_t below = std::strlen(kFolderBelowParent) + std::strlen("/run") + std::strlen(kSocketBelowRun);
    for (const std::string& parent : candidates)
        if (!parent.empty() && parent.size() + below < sizeof(sockaddr_un{}.sun_path)) return parent;
    return "";
}

std::string PrivatePcscd::Start() {
    Stop();
    if (std::string error = MakeFolder(); !error.empty()) return error;
    made_ = true;
    const std::string folder = ProcessFolder();
    const std::string config = folder + "/config";
    const std::string empty = folder + "/empty";
    const std::string drivers = folder + "/drivers";
    const std::string run = RunFolder(folder);
    if (mkdir(config.c_str(), 0700) != 0 || mkdir(empty.c_str(), 0700) != 0 || mkdir(drivers.c_str(), 0700) != 0 ||
        mkdir(run.c_str(), 0755) != 0)
        return "cannot make the daemon's folders in " + folder;
    if (std::string error = WriteConfiguration(config, drivers); !error.empty()) return error;
    // Before any client call of this process: the library keeps the name.
    setenv("PCSCLITE_CSOCK_NAME", SocketPath().c_str(), 1);

    int channel[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0)
        return "cannot make a socket pair";
    const timeval replyTime{kReplySeconds, 0};
    setsockopt(channel[0], SOL_SOCKET, SO_RCVTIMEO, &replyTime, sizeof replyTime);

    // Everything the children need is made before the fork: after it only
    // system calls run.
    const std::string log = folder + "/pcscd.log";
    const std::vector<std::string> bundles = DriverBundles();
    // Without root, the namespaces belong to a user namespace of the daemon's
    // own, where this user is root over them and over nothing else.
    const bool root = geteuid() == 0;
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1\n";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1\n";
    const pid_t starter = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(channel[0]);
        close(channel[1]);
        pid_ = -1;
        return "cannot start pcscd";
    }
    if (pid_ == 0) {
        close(channel[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its daemon along
        if (getppid() != starter) _exit(0);
        if (root) {
            if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) Fail("unshare");
        } else {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) Fail("user namespace");
            WriteProc("/proc/self/setgroups", "deny");
            WriteProc("/proc/self/uid_map", uidMap);
            WriteProc("/proc/self/gid_map", gidMap);
        }
        LoopbackUp();
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail("private mounts");
        if (mount(run.c_str(), kSystemRun, nullptr, MS_BIND, nullptr) != 0) Fail("run folder");
        for (const std::string& bundle : bundles) {
            if (mount(empty.c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr) != 0) Fail("driver bundle");
        }
        // Stop requests and the daemon's end wake the helper only inside its wait.
        sigset_t handled;
        sigemptyset(&handled);
        struct sigaction stop {};
        stop.sa_handler = OnStop;
        struct sigaction child {};
        child.sa_handler = OnChild;
        for (int s : {SIGTERM, SIGINT, SIGHUP}) {
            sigaction(s, &stop, nullptr);
            sigaddset(&handled, s);
        }
        sigaction(SIGCHLD, &child, nullptr);
        sigaddset(&handled, SIGCHLD);
        sigprocmask(SIG_BLOCK, &handled, nullptr);
        const pid_t daemon = fork();
        if (daemon < 0) Fail("fork");
        if (daemon == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(kPcscd, kPcscd, "--foreground", "--config", config.c_str(), static_cast<char*>(nullptr));
            Fail("exec");
        }
        ServeCards(channel[1], daemon, none);
    }
    close(channel[1]);
    broker_ = channel[0];
    const std::string socket = SocketPath();
    const pid_t helper = pid_;
    bool ended = false;
    WaitFor([&] {
        if (waitpid(helper, nullptr, WNOHANG) == helper) ended = true;
        return ended || access(socket.c_str(), F_OK) == 0;
    });
    if (ended) pid_ = -1;
    if (ended || access(socket.c_str(), F_OK) != 0) return "pcscd did not open its socket:\n" + Log();
    return "";
}

int PrivatePcscd::ConnectReader(int reader) {
    std::lock_guard<std::mutex> lock(brokerMutex_);
    if (broker_ < 0 || reader < 0 || reader >= kReaders) return -1;
    const int32_t port = kReaderPort + reader;
    if (send(broker_, &port, sizeof port, MSG_NOSIGNAL) != sizeof port) return -1;
    char ok = 0;
    iovec data{&ok, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(broker_, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!ok || !header || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

void PrivatePcscd::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);  // the helper stops the daemon and waits for it
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < kWaitTries && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(kPause);
        if (done == 0) {  // did not stop; the daemon follows its parent
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    {
        std::lock_guard<std::mutex> lock(brokerMutex_);
        if (broker_ >= 0) close(broker_);
        broker_ = -1;
    }
    if (made_) {
        // Everything below is this process's: made by mkdtemp or by the
        // daemon inside it. remove_all removes links, never their targets.
        std::error_code ignored;
        std::filesystem::remove_all(ProcessFolder(), ignored);
        made_ = false;
    }
}

std::string PrivatePcscd::Log() const {
    if (ProcessFolder().empty()) return "";
    std::ifstream in(ProcessFolder() + "/pcscd.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Testkit
