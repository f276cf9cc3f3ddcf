// The local demo launcher: `tolvane-demo DEMO_DIR` starts the demo's servers
// and simulated tokens, writes the demo deployment and the program's private
// XDG folders under DEMO_DIR (fresh at every start), then writes
// DEMO_DIR/program.env, the environment the program is started with, as the
// sign that everything listens, and DEMO_DIR/pids, its own and its pcscd's
// process ids. SIGINT, SIGTERM or the end of the process that
// started it stop everything. scripts/run-app drives it.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include "testkit/demo/demo_deployment.h"
#include "testkit/demo/demo_servers.h"
#include "testkit/test_deployment.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

// Removes a folder and everything below it, never following links.
void RemoveTree(const std::string& path) {
    nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    const std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

// A report of several lines as one short line.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, at > 0 && text[at - 1] == ':' ? " " : "; ");
    return text.size() > 240 ? text.substr(0, 240) + "..." : text;
}

class RequestLog {
public:
    explicit RequestLog(const std::string& path) : out_(path, std::ios::trunc) {}
    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::time_t now = std::time(nullptr);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
        out_ << stamp << " " << line << std::endl;
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-demo DEMO_DIR\n");
        return 2;
    }
    // Ends with the process that started it (scripts/run-app, a test).
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;
    // Only the main thread takes the stop signals; the server threads start after this.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!MakeFolder(argv[1])) {
        std::fprintf(stderr, "demo: cannot make %s\n", argv[1]);
        return 1;
    }
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) return 1;
    const std::string dir = resolved;
    // One demo per folder: a second would wipe the first one's folders.
    const int lock = open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "demo: another demo runs from %s\n", dir.c_str());
        return 1;
    }
    const std::string ready = dir + "/program.env";
    std::remove(ready.c_str());
    for (const char* sub : {"/config", "/data", "/cache"}) RemoveTree(dir + sub);
    if (!MakeFolder(dir + "/config") || !MakeFolder(dir + "/config/tolvane") || !MakeFolder(dir + "/data") ||
        !MakeFolder(dir + "/cache")) {
        std::fprintf(stderr, "demo: cannot make the program's folders in %s\n", dir.c_str());
        return 1;
    }

    // The servers and the simulator work in the test deployment's key model.
    if (Testkit::UseTestDeployment() != 0) return 1;
    RequestLog log(dir + "/requests.log");
    Demo::DemoServers servers;
    std::string error = servers.Start(dir + "/ca.pem", std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages",
                                      [&log](const std::string& line) { log.Write(line); });
    if (!error.empty()) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    const std::string text = Demo::DemoDeploymentText(Testkit::TestDeploymentFile(), servers.Hosts(), error);
    const std::string deployment = dir + "/config/tolvane/deployment.conf";
    if (text.empty() || !WriteFile(deployment, text, 0600)) {
        std::fprintf(stderr, "demo: cannot write %s %s\n", deployment.c_str(), error.c_str());
        return 1;
    }

    const std::string token_error = servers.StartToken();
    // Without a private pcscd the program gets a socket where none listens,
    // so it never reaches the machine's own smart-card service.
    const std::string socket = token_error.empty() ? servers.PcscdSocket() : dir + "/no-pcscd/pcscd.comm";
    const std::string env = "XDG_CONFIG_HOME=" + dir + "/config\n" + "XDG_DATA_HOME=" + dir + "/data\n" +
                            "XDG_CACHE_HOME=" + dir + "/cache\n" + "PCSCLITE_CSOCK_NAME=" + socket + "\n";

    std::printf("demo: sign-in server and pages  %s\n", servers.SigninBase().c_str());
    std::printf("demo: vault server              %s\n", servers.Hosts().management.c_str());
    std::printf("demo: account service           %s\n", servers.Hosts().account.c_str());
    std::printf("demo: deployment                %s\n", deployment.c_str());
    std::printf("demo: requests logged in        %s/requests.log\n", dir.c_str());
    if (token_error.empty()) {
        std::printf("demo: simulated token %s (PIN %s, security answer \"%s\") in a private pcscd\n",
                    Demo::kDemoTokenId, Demo::kDemoTokenPin, Demo::kDemoTokenAnswer);
        std::printf("demo: Master token %s (PIN %s) for the second reader: the teacher page plugs it in\n",
                    Demo::kDemoMasterId, Demo::kDemoMasterPin);
    } else {
        std::printf("demo: soft tokens only: no private pcscd could start (%s)\n",
                    OneLine(token_error).c_str());
    }
    std::fflush(stdout);
    // What runs for the demo, for a test to see that everything ends.
    const std::string pids =
        "launcher " + std::to_string(getpid()) + "\npcscd " + std::to_string(servers.PcscdPid()) + "\n";
    if (!WriteFile(dir + "/pids", pids, 0600) || !WriteFile(ready, env, 0600)) {
        std::fprintf(stderr, "demo: cannot write %s\n", ready.c_str());
        return 1;
    }

    int signal_number = 0;
    sigwait(&stops, &signal_number);
    std::remove(ready.c_str());
    servers.Stop();
    return 0;
}
