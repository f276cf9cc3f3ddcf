// The demo's simulated token, personalized with the demo PIN and known to the
// demo's vault server, plugged as a vpcd card into a private pcscd that runs
// beside the machine's own smart-card service without touching it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "testkit/private_pcscd.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"

namespace Demo {

class DemoToken {
public:
    DemoToken();
    ~DemoToken();
    DemoToken(const DemoToken&) = delete;
    DemoToken& operator=(const DemoToken&) = delete;

    // "" when the card is in a reader of the private pcscd, else why not.
    std::string Start();
    // The private pcscd's socket for the program, "" while none runs.
    std::string Socket() const { return socket_; }
    // The private pcscd's process, -1 while none runs.
    pid_t PcscdPid() const { return socket_.empty() ? -1 : pcscd_.Pid(); }

private:
    Testkit::TokenSimulator card_;
    Testkit::PrivatePcscd pcscd_;
    std::unique_ptr<Testkit::VpcdCard> vpcd_;
    std::string socket_;
};

}  // namespace Demo
