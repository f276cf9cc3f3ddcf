// A Master on the management server's other side: a simulated Master token in
// a reader of its own (after the user's, so that a sign-in finds the user's
// first), logged in, with a vault client session to the world's server. It
// saves policies and serves the requests that tokens make for them on a
// thread of its own, as the remote manager does.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "testkit/token_sim.h"
#include "tests/account/sign_in_world.h"
#include "token/handle/token_handle.h"
#include "vault/session/token_vault_access.h"
#include "vault/vault_client.h"

class SimulatedMaster {
public:
    explicit SimulatedMaster(SignInWorld& world);
    ~SimulatedMaster();
    SimulatedMaster(const SimulatedMaster&) = delete;
    SimulatedMaster& operator=(const SimulatedMaster&) = delete;

    // Saves a policy that registers a new token to this Master; its identifier text.
    std::string SaveRegistrationPolicy(const std::string& name);
    // Serves one request on a thread: fetches it, applies it through the
    // relay and reports. It gives up after about thirty seconds.
    void ServeOne();
    // Waits for the thread; the served request's result (-1: none came).
    int Finish();

    static const Varnock::TokenId kId;

private:
    SignInWorld& world_;
    Testkit::TokenSimulator sim_;
    Varnock::Token handle_;
    Varnock::TokenVaultAccess access_{handle_};
    Varnock::VaultClient client_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> result_{-1};
};
