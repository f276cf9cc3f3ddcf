#include "testkit/private_pcscd.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

#include "testkit/child_process.h"

#if !defined(TOLVANE_BUILD_DIR) || !defined(TOLVANE_PCSCD_HELPER)
#error "the test kit needs the build folder and the pcscd helper's path"
#endif

namespace Testkit {

namespace {

constexpr char kSocketBelowRun[] = "/pcscd/pcscd.comm";
constexpr char kFolderBelowParent[] = "/tolvane-pcscd-XXXXXX";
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

    // The helper is a program of its own: this process may run threads.
    const std::string log = folder + "/pcscd.log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ChildSpawn spawn;
    spawn.argv = {
        TOLVANE_PCSCD_HELPER, std::to_string(getpid()), std::to_string(channel[1]), config, run, empty};
    spawn.output = out;
    spawn.keep = {channel[1]};
    pid_ = SpawnChild(spawn);
    if (out >= 0) close(out);
    if (pid_ < 0) {
        close(channel[0]);
        close(channel[1]);
        return "cannot start pcscd's helper " TOLVANE_PCSCD_HELPER;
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
