// The school's Master on another computer: a copy of the demo's Master token
// in a smart-card service of its own (simulated, in this process, so the
// program never sees it), signed in to the demo's vault server. It saves the
// class policy that the teacher page asks for, and on request serves the
// policy requests that tokens make, as a remote manager at the school would,
// for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testkit/sim_pcsc.h"
#include "testkit/token_sim.h"
#include "token/handle/token_handle.h"
#include "vault/session/token_vault_access.h"
#include "vault/vault_client.h"

namespace Demo {

class SchoolMaster {
public:
    // `master` is set up as the demo's Master; `management` the vault
    // server's "host:port". The Master goes into a service of its own, apart
    // from the process's default one (which a test's program uses).
    SchoolMaster(Testkit::TokenSimulator& master, const std::string& pin, const std::string& management);
    ~SchoolMaster();
    SchoolMaster(const SchoolMaster&) = delete;
    SchoolMaster& operator=(const SchoolMaster&) = delete;

    // Signs in and saves the class policy, which registers a new token that
    // asks for it to the Master; "" or why not.
    std::string Start(const std::string& policy_name);
    // The saved policy's identifier text.
    const std::string& PolicyId() const { return policyId_; }
    // Serves policy requests for the next `period`, on a thread; a second
    // call while it serves extends the period. "" or why not.
    std::string ServeRequests(std::chrono::seconds period);
    // Requests served to their end since the start, once `count` are or
    // `limit` has passed. The requester's answer comes before the Master's
    // own round ends, so a caller waits for it rather than reads it.
    int WaitServed(int count, std::chrono::milliseconds limit);

private:
    void Serve();

    Testkit::TokenSimulator& sim_;
    std::string pin_;
    std::string host_;
    int port_ = 0;
    Testkit::SimPcsc pcsc_{Testkit::SimPcsc::Place::kApart};
    std::unique_ptr<Varnock::Token> handle_;  // made once its service is in place
    std::unique_ptr<Varnock::TokenVaultAccess> access_;
    Varnock::VaultClient client_;
    std::string policyId_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point until_;
    std::atomic<bool> stop_{false};
    std::condition_variable servedChanged_;
    int served_ = 0;  // under mutex_
    std::thread thread_;
};

}  // namespace Demo
