/*
 * Installs a wrapper over a command's handler that parks requests inside the server until Release,
 * then passes them to the handler it replaced. The wrapper captures the shared State and a copy of
 * that handler, not the HeldCommand, so a parked thread can finish after the object is destroyed.
 */
#include "testkit/held_command.h"

#include <condition_variable>
#include <mutex>

namespace Testkit {

struct HeldCommand::State {
    std::mutex mutex;
    std::condition_variable released;
    int skip = 0;
    bool arrived = false;
    bool open = false;
};

HeldCommand::HeldCommand(VaultTestServer& server, uint8_t command, int skip)
    : server_(server), command_(command), original_(server.HandlerOf(command)), state_(std::make_shared<State>()) {
    state_->skip = skip;
    server_.SetHandler(command_, [state = state_, original = original_](const VaultTestServer::Request& request) {
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            // With skip 2 the counter goes 2, 1, 0: two requests pass, the third waits, and so do
            // later ones until open is set.
            if (!state->open && state->skip-- <= 0) {
                state->arrived = true;
                state->released.wait(lock, [&] { return state->open; });
            }
        }
        if (original) return original(request);
        VaultTestServer::Reply unknown;
        unknown.status = 50;  // not supported, as the server answers a command it lacks
        return unknown;
    });
}

HeldCommand::~HeldCommand() {
    Release();
    server_.SetHandler(command_, original_);
}

bool HeldCommand::Arrived() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->arrived;
}

void HeldCommand::Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->released.notify_all();
}

}  // namespace Testkit
