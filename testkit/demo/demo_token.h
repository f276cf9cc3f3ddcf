// The demo's simulated token, personalized with the demo PIN and known to the
// demo's vault server, for a reader that runs beside the machine's own
// smart-card service without touching it.
#pragma once

#include <sys/types.h>

#include <string>

#include "testkit/token_sim.h"

namespace Demo {

class DemoToken {
public:
    DemoToken();
    ~DemoToken();
    DemoToken(const DemoToken&) = delete;
    DemoToken& operator=(const DemoToken&) = delete;

    // "" when the card is in a reader of a private pcscd, else why not.
    std::string Start();
    // The private pcscd's socket for the program, "" while none runs.
    std::string Socket() const { return socket_; }
    // The private pcscd's process, -1 while none runs.
    pid_t PcscdPid() const { return -1; }

private:
    Testkit::TokenSimulator card_;
    std::string socket_;
};

}  // namespace Demo
