// The PIN prompt's worker: one joinable thread that finds the token, serves
// management work the server queued for it and asks the token's server for
// approval, while the prompt's timer reads the outcome. The worker touches
// no window; it writes its results in the states that own them (3 to 5) and
// sets the state last.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "account/token_client.h"
#include "token/token_info.h"
#include "vault/callbacks.h"
#include "vault/vault_link.h"

namespace Varnock {

// False when the user data is a worker that is being cancelled or waited
// for, so that network waits end early; true otherwise (also for null).
bool PortalPromptPollNotCancelled(void* user);

class PortalPromptWorker {
public:
    enum State : int {
        kIdle = 0,
        kPassDue = 1,
        kConnecting = 2,  // to the link's server, repeated until connected
        kReading = 3,
        kServing = 4,  // queued management, repeated while the server has some
        kApproving = 5,
    };

    // Milliseconds.
    static constexpr int kIdleSleep = 50;
    static constexpr int kLinkServerTimeout = 30000;
    static constexpr int kApprovalServerTimeout = 300000;

    struct Setup {
        VaultLink link;  // its server host and port
        uint8_t requestedRights = 0;
        int kindFilter = 0;
        TokenId expected{{0, 0, 0, 0, 0}};  // null: any token of the kind
    };

    PortalPromptWorker(TokenClient& client, Setup setup);
    ~PortalPromptWorker() { Stop(); }
    PortalPromptWorker(const PortalPromptWorker&) = delete;
    PortalPromptWorker& operator=(const PortalPromptWorker&) = delete;

    // Starts the thread with a pass due.
    void Start();
    // Asks the thread to stop and waits for it.
    void Stop();
    bool Running() const { return running_; }
    // The poll that ends network waits while cancelled or waited for.
    CancelPoll* Poll() { return &poll_; }
    const Setup& GetSetup() const { return setup_; }

    // Shared with the user-interface thread.
    std::atomic<int> state{kIdle};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> waitingForWorker{false};
    std::atomic<bool> refreshNeeded{false};

    // Results: read while the state is idle (all) or approving (all but
    // lastServerResult).
    TokenInfo tokenInfo;
    uint8_t wantedRights = 0;
    uint8_t groupRights = 0;
    int lastServerResult;

private:
    void Entry();
    void Pass();
    int Approve(const TokenInfo& info);

    TokenClient& client_;
    const Setup setup_;
    CancelPoll poll_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace Varnock
