// The private pcscd's helper, a program of its own so that it never runs
// after a fork of a process with threads. It makes the daemon's namespaces,
// starts pcscd in them and connects cards to its readers on request.
// Usage: tolvane-pcscd-helper STARTER_PID CHANNEL_FD CONFIG_DIR RUN_DIR EMPTY_DIR
// (stdout and stderr are the daemon's log).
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
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kSystemRun[] = "/run";
constexpr char kDriverFolder[] = "/usr/lib/pcsc/drivers";
constexpr char kPcscd[] = "/usr/sbin/pcscd";
constexpr int kDaemonStopTries = 100;  // five seconds in pauses of 50 ms, within the starter's ten

volatile sig_atomic_t gStopRequested = 0;

void OnStop(int) {
    gStopRequested = 1;
}
void OnChild(int) {}  // only interrupts the helper's wait

[[noreturn]] void Fail(const char* what) {
    const int error = errno;
    std::fprintf(stderr, "private pcscd: %s: %s\n", what, std::strerror(error));
    _exit(126);
}

void WriteProc(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail(path);
    close(fd);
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

// Without root, the namespaces belong to a user namespace of the daemon's
// own, where this user is root over them and over nothing else. The daemon
// sees `run` as /run and empty folders over the USB driver bundles.
void EnterNamespaces(const char* run, const char* empty) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) Fail("unshare");
    } else {
        const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1\n";
        const std::string gidMap = "0 " + std::to_string(getegid()) + " 1\n";
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) Fail("user namespace");
        WriteProc("/proc/self/setgroups", "deny");
        WriteProc("/proc/self/uid_map", uidMap);
        WriteProc("/proc/self/gid_map", gidMap);
    }
    LoopbackUp();
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail("private mounts");
    if (mount(run, kSystemRun, nullptr, MS_BIND, nullptr) != 0) Fail("run folder");
    for (const std::string& bundle : DriverBundles()) {
        if (mount(empty, bundle.c_str(), nullptr, MS_BIND, nullptr) != 0) Fail("driver bundle");
    }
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

// Connects cards to the readers on request until it is asked to stop, its
// starter goes away or the daemon ends, and stops the daemon before it ends.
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

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s STARTER_PID CHANNEL_FD CONFIG_DIR RUN_DIR EMPTY_DIR\n", argv[0]);
        return 2;
    }
    const pid_t starter = static_cast<pid_t>(std::atol(argv[1]));
    const int channel = std::atoi(argv[2]);
    const char* config = argv[3];
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its daemon along
    if (getppid() != starter) return 0;
    EnterNamespaces(argv[4], argv[5]);

    // Stop requests and the daemon's end wake the helper only inside its wait.
    sigset_t none, handled;
    sigemptyset(&none);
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
    // This process has no threads: its fork may run what it likes.
    const pid_t daemon = fork();
    if (daemon < 0) Fail("fork");
    if (daemon == 0) {
        close(channel);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(kPcscd, kPcscd, "--foreground", "--config", config, static_cast<char*>(nullptr));
        Fail("exec");
    }
    ServeCards(channel, daemon, none);
}
