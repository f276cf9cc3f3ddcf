#include "testkit/private_pcscd.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace Testkit {

namespace {

constexpr char kLockFile[] = "/tmp/tolvane-pcscd.lock";
constexpr char kSocket[] = "/run/pcscd/pcscd.comm";
constexpr char kPidFile[] = "/run/pcscd/pcscd.pid";
constexpr char kPcscd[] = "/usr/sbin/pcscd";
constexpr char kVpcdDriver[] = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr auto kPause = std::chrono::milliseconds(50);
constexpr int kWaitTries = 200;  // ten seconds in pauses

// Pids of running pcscd processes, from /proc.
std::vector<pid_t> RunningPcscd() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "pcscd") pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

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

bool WaitFor(bool (*condition)()) {
    for (int i = 0; i < kWaitTries; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(kPause);
    }
    return condition();
}

}  // namespace

std::string PrivatePcscd::Start() {
    Stop();
    lockFd_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) return std::string("cannot lock ") + kLockFile;

    // A service started by the system (socket activation) would hold the
    // socket: stop it where systemd runs, then wait for any other to end.
    struct stat info;
    if (stat("/run/systemd/system", &info) == 0)
        std::system("systemctl stop pcscd.socket pcscd.service >/dev/null 2>&1");
    if (!WaitFor([] { return RunningPcscd().empty(); })) {
        std::ostringstream text;
        text << "another pcscd runs (pid " << RunningPcscd().front() << "); stop it first";
        return text.str();
    }
    // Left behind by a pcscd that was killed: they block the next start.
    unlink(kSocket);
    unlink(kPidFile);

    port_ = FreePortPair();
    if (!port_) return "no free pair of loopback ports";
    char dir[] = "/tmp/tolvane-pcscd-XXXXXX";
    if (!mkdtemp(dir)) return "cannot make a configuration folder";
    dir_ = dir;
    {
        std::ofstream conf(dir_ + "/vpcd");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", port_);
        conf << "FRIENDLYNAME \"Tolvane test vpcd\"\n"
             << "DEVICENAME /dev/null:" << hex << "\n"
             << "LIBPATH " << kVpcdDriver << "\n"
             << "CHANNELID " << hex << "\n";
    }

    const std::string log = dir_ + "/pcscd.log";
    pid_ = fork();
    if (pid_ < 0) return "cannot start pcscd";
    if (pid_ == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const std::string config = dir_;
        execl(kPcscd, kPcscd, "--foreground", "--config", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!WaitFor([] { return access(kSocket, F_OK) == 0; }))
        return "pcscd did not open its socket:\n" + Log();
    return "";
}

void PrivatePcscd::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < kWaitTries && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(kPause);
        if (done == 0) {  // did not stop: kill it and clear what it leaves
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            unlink(kSocket);
            unlink(kPidFile);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::remove((dir_ + "/vpcd").c_str());
        std::remove((dir_ + "/pcscd.log").c_str());
        rmdir(dir_.c_str());
        dir_.clear();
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
