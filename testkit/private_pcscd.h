// A private pcscd for tests that need the real smart-card service: it holds
// the machine-wide pcscd lock for its whole life, starts
// `pcscd --foreground --config DIR` with two vpcd readers on a free pair of
// loopback ports, and stops it with SIGTERM and a wait. Only one pcscd can run
// on a machine.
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

private:
    int lockFd_ = -1;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

}  // namespace Testkit
