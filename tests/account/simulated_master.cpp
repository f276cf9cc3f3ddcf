/*
 * Plays the Master's side of remote management against the world's server. Construction
 * personalizes a token, plugs it in, verifies its PIN and connects the client, in that order. A
 * test then saves a policy, calls ServeOne before the user's token makes its request, and collects
 * the outcome with Finish. The client is shared with the serving thread, so SaveRegistrationPolicy
 * belongs before ServeOne.
 */
#include "tests/account/simulated_master.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testkit/sim_token_setup.h"
#include "token/master/management_info.h"
#include "vault/management/management_policy.h"
#include "vault/status.h"
#include "vault/items/vault_item.h"

const Varnock::TokenId SimulatedMaster::kId = Varnock::ParseTokenId("81-00-00-10-00");

SimulatedMaster::SimulatedMaster(SignInWorld& world) : world_(world), sim_(kId) {
    Testkit::PersonalizeSimToken(sim_, "Teacher", "8642");
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    sim_.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
    world_.pcsc.AddReader("Master", &sim_);
    EXPECT_EQ(handle_.SelectById(kId), 0);
    EXPECT_EQ(handle_.VerifyPin("8642"), 0);
    EXPECT_EQ(client_.Connect("localhost", world_.server.Port(), 5000), 0);
}

SimulatedMaster::~SimulatedMaster() {
    // Ends the polling early. The join is required, because destroying a joinable std::thread
    // terminates the process.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string SimulatedMaster::SaveRegistrationPolicy(const std::string& name) {
    Varnock::ManagementPolicy policy;
    policy.name = name;
    policy.request.type = Varnock::kOperationRegister;
    Varnock::VaultItem item;
    item.item_type = Varnock::kItemPolicy;
    item.name = name;
    EXPECT_EQ(client_.SaveItem(access_, item, &policy, nullptr), 0);
    return item.id_text;
}

void SimulatedMaster::ServeOne() {
    // Call Finish before serving again: assigning to a thread that is still joinable terminates
    // the process.
    thread_ = std::thread([this] {
        // Bounded, so that a test whose token never asks still ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            Varnock::ManagementPolicy fetched;
            int rc = client_.ProcessManagementRequests(access_, fetched, true);
            // When the first call hands back a valid policy, the same object goes into a second
            // call, whose result replaces the first.
            if (rc == 0 && fetched.valid) rc = client_.ProcessManagementRequests(access_, fetched, true);
            // This code means that nothing is queued yet, so polling goes on. Any other result,
            // success or error, is final.
            if (rc != Varnock::kErrorNoMoreFiles) {
                result_ = rc;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

int SimulatedMaster::Finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
}
