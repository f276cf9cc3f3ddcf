/*
 * Keeps a process forked off while the caller has a single thread, and has it fork a child for
 * each case, so later children do not inherit threads the caller has started since. Run sends the
 * case's text and reads back two messages, the child's pid and then its wait status. Both sides
 * must stay in step on that pair; where Run cannot keep it, it stops the server.
 */
#include "testkit/fork_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace Testkit {

namespace {

// Fork copies only the calling thread, and a lock held by another would stay locked in the child.
// If the threads cannot be listed, the answer is true, so Start refuses.
bool ThreadsBesideThisOne() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) return true;
    int count = 0;
    for (const auto& task : tasks) count += task.is_directory(error) ? 1 : 0;
    return count != 1;
}

bool SendAll(int fd, const void* data, size_t size) {
    // A vanished peer gives an error here instead of SIGPIPE.
    return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// Waits up to `bound` for one message of `size` bytes.
bool ReceiveWithin(int fd, void* data, size_t size, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The time left is worked out again after a signal: of 100 ms, 40 remain after 60. It is
        // held at 0 because a negative timeout would make poll wait forever.
        const int n = poll(&ready, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        return recv(fd, data, size, 0) == static_cast<ssize_t>(size);
    }
}

// The server: one child at a time, its pid and then its wait status sent back.
[[noreturn]] void ServeForks(int channel, ForkServer::Play play) {
    for (;;) {
        char request[4096];
        const ssize_t n = recv(channel, request, sizeof request, 0);
        if (n <= 0) _exit(0);  // the test is done
        const std::string child_case(request, static_cast<size_t>(n));
        const pid_t child = fork();
        if (child == 0) {
            // A copy of the channel in the child would keep it open after the server's death and
            // hide that from the test.
            close(channel);
            _exit(play(child_case));
        }
        // A failed fork sends -1, which Run takes as no child.
        int32_t answer = child;
        if (!SendAll(channel, &answer, sizeof answer)) _exit(0);
        int status = 0;
        if (child > 0) {
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        answer = status;
        if (!SendAll(channel, &answer, sizeof answer)) _exit(0);
    }
}

}  // namespace

bool ForkServer::Start(Play play) {
    if (Running()) return true;
    if (ThreadsBesideThisOne()) return false;
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Holding the test's end too, the server would never see it close and so never end.
        close(channel[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal does not come for a parent that died before the prctl call, so that
        // case is checked here.
        if (getppid() != parent) _exit(0);
        ServeForks(channel[1], play);
    }
    close(channel[1]);
    if (pid_ < 0) {
        close(channel[0]);
        return false;
    }
    channel_ = channel[0];
    return true;
}

void ForkServer::Stop() {
    if (channel_ >= 0) close(channel_);  // the server ends on it
    channel_ = -1;
    if (pid_ > 0) WaitChild(pid_, std::chrono::seconds(10), "the fork server");
    pid_ = -1;
}

ChildEnd ForkServer::Run(const std::string& child_case, std::chrono::milliseconds bound,
                         const std::string& what) {
    ChildEnd end;
    int32_t child = -1;
    if (!Running() || !SendAll(channel_, child_case.data(), child_case.size()) ||
        !ReceiveWithin(channel_, &child, sizeof child, std::chrono::seconds(30)) || child <= 0) {
        end.report = "the fork server did not start a child for " + what;
        Stop();
        return end;
    }
    int32_t status = 0;
    if (ReceiveWithin(channel_, &status, sizeof status, bound)) {
        end.ended = true;
        // The raw wait status: 3 returned by `play` arrives as 768, to be read with WEXITSTATUS.
        end.status = status;
        return end;
    }
    // Overran: the server reaps it once killed.
    end.report = KillOverrun(child, bound, what);
    // The killed child's status must be taken off the channel, or the next Run would read it as
    // its child's pid.
    if (!ReceiveWithin(channel_, &status, sizeof status, std::chrono::seconds(30))) Stop();
    return end;
}

}  // namespace Testkit
