#include "testkit/demo/demo_token.h"

#include <chrono>
#include <thread>

#include "testkit/demo/demo_servers.h"
#include "testkit/sim_token_setup.h"
#include "token/management_info.h"
#include "token/token_handle.h"

namespace Demo {

DemoToken::DemoToken() : card_(Varnock::ParseTokenId(kDemoTokenId)) {
    Testkit::IssueSimUserToken(card_, kDemoTokenDescription, kDemoTokenPin, Varnock::kLevelPin);
}

DemoToken::~DemoToken() {
    vpcd_.reset();  // the reader sees the card go before its daemon stops
    pcscd_.Stop();
}

std::string DemoToken::Start() {
    std::string error = pcscd_.Start();
    if (!error.empty()) return error;
    vpcd_ = std::make_unique<Testkit::VpcdCard>(card_);
    if (!vpcd_->Plug(pcscd_.Port())) {
        vpcd_.reset();
        pcscd_.Stop();
        return "the simulated card could not reach the private pcscd's reader";
    }
    // Seen through the daemon as the program will see it (the daemon polls
    // its readers a few times a second).
    bool found = false;
    for (int i = 0; i < 50 && !found; ++i) {
        Varnock::Token handle;
        found = handle.SelectById(card_.AppletId()) == 0;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!found) {
        vpcd_.reset();
        pcscd_.Stop();
        return "the private pcscd does not show the simulated token";
    }
    socket_ = Testkit::PrivatePcscd::SocketPath();
    return "";
}

}  // namespace Demo
