/*
 * Opens a Master token, saves one policy with it on a vault server, and then works through
 * management requests on a thread. Start has to succeed first: it makes the last use of the client
 * on the caller's thread before it starts the worker, which then uses client and token without a
 * lock. Callers steer the worker through a deadline under the mutex and a stop flag, and learn of
 * its progress through a counter.
 */
#include "testkit/demo/school_master.h"

#include "vault/management/management_policy.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"
#include "vault/items/vault_item.h"

namespace Demo {

namespace {

constexpr int kConnectMs = 5000;
constexpr auto kIdlePause = std::chrono::milliseconds(200);
constexpr auto kPollPause = std::chrono::milliseconds(50);

}  // namespace

SchoolMaster::SchoolMaster(Testkit::TokenSimulator& master, const std::string& pin,
                           const std::string& management)
    : sim_(master), pin_(pin) {
    // The last colon splits, so "[::1]:8443" gives host "[::1]" and port 8443. Without a colon the
    // whole text is the host and the port is 0.
    const size_t colon = management.rfind(':');
    host_ = management.substr(0, colon);
    port_ = colon == std::string::npos ? 0 : std::atoi(management.c_str() + colon + 1);
}

SchoolMaster::~SchoolMaster() {
    stop_ = true;
    // The thread uses the members, so it must end before they go. After a failed Start there is
    // none to join.
    if (thread_.joinable()) thread_.join();
}

std::string SchoolMaster::Start(const std::string& policy_name) {
    // The other computer's own smart-card service, with the Master in it.
    pcsc_.AddReader("School Master", &sim_);
    pcsc_.AsDefaultWhile([this] { handle_ = std::make_unique<Varnock::Token>(); });
    if (handle_->SelectById(sim_.AppletId()) != 0 || handle_->VerifyPin(pin_) != 0)
        return "the school's Master token does not open";
    access_ = std::make_unique<Varnock::TokenVaultAccess>(*handle_);
    if (client_.Connect(host_, port_, kConnectMs) != 0)
        return "the school's Master cannot reach the vault server";
    Varnock::TokenHandleLogin peer(*handle_);
    if (client_.LoginWithToken(peer, nullptr, "") != 0) return "the school's Master cannot sign in";
    // The class policy registers a new token that asks for it to this Master.
    Varnock::ManagementPolicy policy;
    policy.name = policy_name;
    policy.request.type = Varnock::kOperationRegister;
    Varnock::VaultItem item;
    item.item_type = Varnock::kItemPolicy;
    item.name = policy_name;
    if (int rc = client_.SaveItem(*access_, item, &policy, nullptr); rc != 0)
        return "the school's Master cannot save the class policy (" + std::to_string(rc) + ")";
    policyId_ = item.id_text;
    // Started last, and idle at first: until_ still holds its default, the clock's epoch.
    thread_ = std::thread([this] { Serve(); });
    return "";
}

std::string SchoolMaster::ServeRequests(std::chrono::seconds period) {
    if (!thread_.joinable()) return "the school's Master is not signed in";
    std::lock_guard<std::mutex> lock(mutex_);
    // The end counts from now and is not added to the old one: 60 s asked for at 0 s and again at
    // 40 s end at 100 s.
    until_ = std::chrono::steady_clock::now() + period;
    return "";
}

int SchoolMaster::WaitServed(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once if the count is already reached. After a timeout the result is below
    // `count`, which is how the caller tells.
    servedChanged_.wait_for(lock, limit, [&] { return served_ >= count; });
    return served_;
}

void SchoolMaster::Serve() {
    while (!stop_) {
        bool serving = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            serving = std::chrono::steady_clock::now() < until_;
        }
        if (!serving) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        // A request is fetched, then applied through the relay and reported.
        Varnock::ManagementPolicy fetched;
        int rc = client_.ProcessManagementRequests(*access_, fetched, true);
        // `fetched` carries the request from the first call to the second, and a valid one counts
        // as served only when the second returns 0.
        if (rc == 0 && fetched.valid) rc = client_.ProcessManagementRequests(*access_, fetched, true);
        if (rc == 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++served_;
            }
            servedChanged_.notify_all();
        } else if (rc != Varnock::kErrorNoMoreFiles && !client_.GetSessionInfo().connected) {
            // A lost connection: the next round signs in again.
            Varnock::TokenHandleLogin peer(*handle_);
            // A failure here is not reported; a later round can try again while the period lasts.
            if (client_.Connect(host_, port_, kConnectMs) == 0) client_.LoginWithToken(peer, nullptr, "");
        }
        std::this_thread::sleep_for(kPollPause);
    }
}

}  // namespace Demo
