// A private pcscd for tests that need the real smart-card service, beside any
// pcscd of the machine, which it never touches: the daemon runs in a mount
// namespace of its own where a private folder stands over /run/pcscd (the
// daemon's socket path is fixed) and empty folders over the USB driver
// bundles (so it leaves the machine's readers alone), with
// `--config DIR` giving two vpcd readers on a free pair of loopback ports.
// The process's clients reach it through PCSCLITE_CSOCK_NAME, which pcsc-lite
// reads once: Start sets it to a folder that stays the same for the process.
// Starts are serialised across processes by a lock file, held until the
// daemon's readers listen on their ports; Stop is SIGTERM and a wait. Needs
// the right to make mount namespaces: root, or another user where the machine
// lets users make user namespaces (the daemon then runs in one of its own).
#pragma once

#include <sys/types.h>

#include <string>

namespace Testkit {

class PrivatePcscd {
public:
    PrivatePcscd() = default;
    ~PrivatePcscd() { Stop(); }
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Empty when it runs and its socket is there, else what went wrong.
    std::string Start();
    void Stop();
    // The port of the first vpcd reader (the second is one above).
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // pcscd's own output, for a failing test to show.
    std::string Log() const;
    // The socket the clients of this process use.
    static std::string SocketPath();

private:
    int lockFd_ = -1;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

}  // namespace Testkit
