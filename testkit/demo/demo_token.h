// The demo's simulated tokens, personalized with the demo PINs and known to
// the demo's vault server, plugged as vpcd cards into a private pcscd that
// runs beside the machine's own smart-card service without touching it, each
// in a reader of its own: the teacher token (in from the start), the Master
// with free group identifiers, a cleared token and a token registered to the
// Master (out until the user asks for them). Beside them, the school's
// Master on another computer, which serves policy requests when asked.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "testkit/demo/school_master.h"
#include "testkit/private_pcscd.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"
#include "token/token_id.h"

namespace Demo {

// Sets up `sim` as the demo's teacher token: issued, personalized with the
// demo PIN and one security question.
void IssueDemoTeacher(Testkit::TokenSimulator& sim);
// Sets up `sim` as a token as it leaves the factory.
void ClearSim(Testkit::TokenSimulator& sim);
// Sets up `pupil` as the demo's pupil token, registered to `master` (which
// is set up as the demo's Master); "" or why not. Uses a smart-card service
// of its own for the while: none may be in place.
std::string IssueDemoPupil(Testkit::TokenSimulator& pupil, Testkit::TokenSimulator& master);
// Sets up `sim` as the demo's Master: issued for the vault server at
// `management`, with free group identifiers.
void IssueDemoMaster(Testkit::TokenSimulator& sim, const std::string& management);

// The tokens' names in the teacher page's links, in the order of their readers.
inline constexpr const char* kDemoTokenNames[] = {"teacher", "master", "cleared", "registered"};

class DemoToken {
public:
    // `management`: the demo vault server's "host:port", which the Master names.
    explicit DemoToken(const std::string& management);
    ~DemoToken();
    DemoToken(const DemoToken&) = delete;
    DemoToken& operator=(const DemoToken&) = delete;

    // "" when the teacher token is in a reader of the private pcscd and the
    // school's Master has saved the class policy, else why not.
    std::string Start();
    // Puts the named token into its reader (true; the cleared token goes in
    // as it left the factory) or takes it out (false), and waits until the
    // daemon shows the change. "" when done, else why not.
    std::string Plug(const std::string& name, bool plug);
    // Has the school's Master serve policy requests for a while.
    std::string ServePolicyRequests(std::chrono::seconds period);
    // The private pcscd's socket for the program, "" while none runs.
    std::string Socket() const { return socket_; }
    // The private pcscd's process, -1 while none runs.
    pid_t PcscdPid() const { return socket_.empty() ? -1 : pcscd_.Pid(); }

private:
    static constexpr int kTokens = 4;

    std::string registerError_;  // from setting up the registered token
    std::string management_;
    Testkit::TokenSimulator sims_[kTokens];
    Testkit::TokenSimulator schoolSim_;  // the Master's copy on the other computer
    Testkit::PrivatePcscd pcscd_;
    std::mutex plugMutex_;  // plug requests come from the server's threads
    // The tokens' cards while they are in their readers.
    std::unique_ptr<Testkit::VpcdCard> cards_[kTokens];
    std::unique_ptr<SchoolMaster> school_;
    std::string socket_;
};

}  // namespace Demo
