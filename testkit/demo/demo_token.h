// The demo's simulated tokens, personalized with the demo PINs and known to
// the demo's vault server, plugged as vpcd cards into a private pcscd that
// runs beside the machine's own smart-card service without touching it: the
// teacher token in the first reader from the start, the Master in the second
// only while the user asks for it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

#include "testkit/private_pcscd.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"

namespace Demo {

class DemoToken {
public:
    // `management`: the demo vault server's "host:port", which the Master names.
    explicit DemoToken(const std::string& management);
    ~DemoToken();
    DemoToken(const DemoToken&) = delete;
    DemoToken& operator=(const DemoToken&) = delete;

    // "" when the card is in a reader of the private pcscd, else why not.
    std::string Start();
    // Puts the Master into the second reader (true) or takes it out (false),
    // and waits until the daemon shows the change. "" when done, else why not.
    std::string PlugMaster(bool plug);
    // The private pcscd's socket for the program, "" while none runs.
    std::string Socket() const { return socket_; }
    // The private pcscd's process, -1 while none runs.
    pid_t PcscdPid() const { return socket_.empty() ? -1 : pcscd_.Pid(); }

private:
    Testkit::TokenSimulator card_;
    Testkit::TokenSimulator master_;
    Testkit::PrivatePcscd pcscd_;
    std::unique_ptr<Testkit::VpcdCard> vpcd_;
    std::mutex masterMutex_;  // plug requests come from the server's threads
    std::unique_ptr<Testkit::VpcdCard> masterVpcd_;
    std::string socket_;
};

}  // namespace Demo
