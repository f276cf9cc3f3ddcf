#include "testkit/demo/demo_token.h"

#include <chrono>
#include <thread>

#include "testkit/demo/demo_servers.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "token/card/card_connection.h"
#include "token/master/management_info.h"
#include "token/master/operation_request.h"
#include "token/handle/token_handle.h"

namespace Demo {

namespace {

constexpr int kTeacher = 0;
constexpr int kMaster = 1;
constexpr int kCleared = 2;
constexpr int kRegistered = 3;
// Group identifiers the Master has not named yet, for New Group.
constexpr int kFreeGroups = 4;
// Each token has a reader of its own, its index in kDemoTokenNames.
static_assert(std::size(kDemoTokenNames) <= Testkit::PrivatePcscd::kReaders);

// Whether the daemon shows `id` in `reader` as `present` within five seconds
// (it polls its readers a few times a second). Through the machine's
// library, whatever table the process's other connections use.
bool SeenAs(int reader, const Varnock::TokenId& id, bool present) {
    for (int i = 0; i < 50; ++i) {
        Varnock::CardConnection card(Varnock::SystemPcsc());
        const bool seen = card.ConnectFromReader(reader, false) == 0 && card.appletId == id;
        card.Release();
        if (seen == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int IndexOf(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kDemoTokenNames)); ++i) {
        if (name == kDemoTokenNames[i]) return i;
    }
    return -1;
}

// Registers `target` to `master` with a description and the demo PIN, as the
// Master's Register does, in a smart-card service of its own for the while.
std::string RegisterSim(Testkit::TokenSimulator& master, Testkit::TokenSimulator& target) {
    Testkit::SimPcsc pcsc;
    pcsc.AddReader("Master", &master);
    pcsc.AddReader("Token", &target);
    Varnock::Token masterHandle;
    Varnock::Token targetHandle;
    if (masterHandle.SelectById(master.AppletId()) != 0 || masterHandle.VerifyPin(kDemoMasterPin) != 0 ||
        targetHandle.SelectById(target.AppletId()) != 0)
        return "the demo's Master cannot reach the token to register";
    Varnock::TokenOperationRequest request;
    request.type = Varnock::kOperationRegister;
    request.lockGiven = 1;
    request.description = kDemoPupilTokenDescription;
    request.pin = kDemoTokenPin;
    if (int rc = masterHandle.ApplyOperation(request, targetHandle); rc != 0)
        return "the demo's Master could not register the pupil token (" + std::to_string(rc) + ")";
    return "";
}

}  // namespace

void IssueDemoTeacher(Testkit::TokenSimulator& sim) {
    Testkit::IssueSimUserToken(sim, kDemoTokenDescription, kDemoTokenPin, Varnock::kLevelPin);
    Testkit::PersonalizeSimToken(sim, kDemoTokenDescription, kDemoTokenPin, {kDemoTokenQuestion},
                                 {kDemoTokenAnswer});
}

// A token as it leaves the factory, with no description and no management.
void ClearSim(Testkit::TokenSimulator& sim) {
    sim.FactoryReset();
    Testkit::MakeFactorySimToken(sim);
    sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo({}));
    sim.SetDataObject(Varnock::kTagDescription, {});
}

std::string IssueDemoPupil(Testkit::TokenSimulator& pupil, Testkit::TokenSimulator& master) {
    ClearSim(pupil);
    return RegisterSim(master, pupil);
}

void IssueDemoMaster(Testkit::TokenSimulator& sim, const std::string& management) {
    Testkit::IssueSimMasterToken(sim, kDemoMasterDescription, kDemoMasterPin, management);
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    for (int n = 0; n < kFreeGroups; ++n) {
        const Varnock::TokenId group = Varnock::MakeTokenId(0x2030 + static_cast<uint32_t>(n), 0x47);
        info.groups.push_back({group, "", 1});
        sim.SetNamedKey(group, std::vector<uint8_t>(32, static_cast<uint8_t>(0x30 + n)));
    }
    info.managementServer = management;
    sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
}

DemoToken::DemoToken(const std::string& management)
    : management_(management),
      sims_{Testkit::TokenSimulator(Varnock::ParseTokenId(kDemoTokenId)),
            Testkit::TokenSimulator(Varnock::ParseTokenId(kDemoMasterId)),
            Testkit::TokenSimulator(Varnock::ParseTokenId(kDemoClearedTokenId)),
            Testkit::TokenSimulator(Varnock::ParseTokenId(kDemoPupilTokenId))},
      schoolSim_(Varnock::ParseTokenId(kDemoMasterId)) {
    IssueDemoTeacher(sims_[kTeacher]);
    IssueDemoMaster(sims_[kMaster], management);
    IssueDemoMaster(schoolSim_, management);
    ClearSim(sims_[kCleared]);
    registerError_ = IssueDemoPupil(sims_[kRegistered], sims_[kMaster]);
}

DemoToken::~DemoToken() {
    school_.reset();
    // The readers see the cards go before their daemon stops.
    for (auto& card : cards_) card.reset();
    pcscd_.Stop();
}

std::string DemoToken::Start() {
    if (!registerError_.empty()) return registerError_;
    std::string error = pcscd_.Start();
    if (!error.empty()) return error;
    socket_ = Testkit::PrivatePcscd::SocketPath();
    error = Plug(kDemoTokenNames[kTeacher], true);
    if (error.empty()) {
        school_ = std::make_unique<SchoolMaster>(schoolSim_, kDemoMasterPin, management_);
        error = school_->Start(kDemoClassPolicyName);
    }
    if (!error.empty()) {
        school_.reset();
        for (auto& card : cards_) card.reset();
        pcscd_.Stop();
        socket_.clear();
    }
    return error;
}

std::string DemoToken::Plug(const std::string& name, bool plug) {
    std::lock_guard<std::mutex> lock(plugMutex_);
    const int token = IndexOf(name);
    if (token < 0) return "the demo has no token called " + name;
    if (socket_.empty()) return "the demo's private smart-card service is not running";
    std::unique_ptr<Testkit::VpcdCard>& card = cards_[token];
    if (static_cast<bool>(card) == plug) return "";  // in already, or out already
    if (!plug) {
        card.reset();
        if (!SeenAs(token, sims_[token].AppletId(), false)) return "the " + name + " token is still shown";
        return "";
    }
    // A new token from the box: whatever a flow made of it, it comes back cleared.
    if (token == kCleared) ClearSim(sims_[kCleared]);
    card = std::make_unique<Testkit::VpcdCard>(sims_[token]);
    if (!card->Plug(pcscd_, token)) {
        card.reset();
        return "the " + name + " token could not reach its reader";
    }
    if (!SeenAs(token, sims_[token].AppletId(), true))
        return "the private pcscd does not show the " + name + " token";
    return "";
}

std::string DemoToken::ServePolicyRequests(std::chrono::seconds period) {
    if (!school_) return "the school's Master is not signed in";
    return school_->ServeRequests(period);
}

}  // namespace Demo
