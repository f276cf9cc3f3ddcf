#include "testkit/demo/demo_token.h"

#include <chrono>
#include <thread>

#include "testkit/demo/demo_servers.h"
#include "testkit/sim_token_setup.h"
#include "token/management_info.h"
#include "token/token_handle.h"

namespace Demo {

namespace {

// Whether the daemon shows the token as `present` within five seconds (it
// polls its readers a few times a second).
bool SeenAs(const Varnock::TokenId& id, bool present) {
    for (int i = 0; i < 50; ++i) {
        Varnock::Token handle;
        if ((handle.SelectById(id) == 0) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

DemoToken::DemoToken(const std::string& management)
    : card_(Varnock::ParseTokenId(kDemoTokenId)), master_(Varnock::ParseTokenId(kDemoMasterId)) {
    Testkit::IssueSimUserToken(card_, kDemoTokenDescription, kDemoTokenPin, Varnock::kLevelPin);
    Testkit::PersonalizeSimToken(card_, kDemoTokenDescription, kDemoTokenPin, {kDemoTokenQuestion},
                                 {kDemoTokenAnswer});
    Testkit::IssueSimMasterToken(master_, kDemoMasterDescription, kDemoMasterPin, management);
}

DemoToken::~DemoToken() {
    // The readers see the cards go before their daemon stops.
    masterVpcd_.reset();
    vpcd_.reset();
    pcscd_.Stop();
}

std::string DemoToken::Start() {
    std::string error = pcscd_.Start();
    if (!error.empty()) return error;
    vpcd_ = std::make_unique<Testkit::VpcdCard>(card_);
    if (!vpcd_->Plug(pcscd_, 0)) {
        vpcd_.reset();
        pcscd_.Stop();
        return "the simulated card could not reach the private pcscd's reader";
    }
    // Seen through the daemon as the program will see it.
    if (!SeenAs(card_.AppletId(), true)) {
        vpcd_.reset();
        pcscd_.Stop();
        return "the private pcscd does not show the simulated token";
    }
    socket_ = Testkit::PrivatePcscd::SocketPath();
    return "";
}

std::string DemoToken::PlugMaster(bool plug) {
    std::lock_guard<std::mutex> lock(masterMutex_);
    if (socket_.empty()) return "the demo's private smart-card service is not running";
    if (plug && !masterVpcd_) {
        masterVpcd_ = std::make_unique<Testkit::VpcdCard>(master_);
        if (!masterVpcd_->Plug(pcscd_, 1)) {
            masterVpcd_.reset();
            return "the Master token could not reach the second reader";
        }
    } else if (!plug) {
        masterVpcd_.reset();
    }
    if (!SeenAs(master_.AppletId(), plug))
        return plug ? "the private pcscd does not show the Master token" : "the Master token is still shown";
    return "";
}

}  // namespace Demo
