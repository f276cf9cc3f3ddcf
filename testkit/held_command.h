// A vault test server's command held (one with a handler installed): its
// next request (after `skip` others) waits in the server until Release, then
// gets the answer it would have had. For tests that look at what the client
// does while the server is slow.
#pragma once

#include <cstdint>
#include <memory>

#include "testkit/vault_test_server.h"

namespace Testkit {

class HeldCommand {
public:
    HeldCommand(VaultTestServer& server, uint8_t command, int skip = 0);
    // Releases what is held and puts the command's handler back.
    ~HeldCommand();
    HeldCommand(const HeldCommand&) = delete;
    HeldCommand& operator=(const HeldCommand&) = delete;

    // A request is waiting, or waited, in the server (any thread).
    bool Arrived() const;
    // Lets it, and every later request of the command, be answered.
    void Release();

private:
    struct State;
    VaultTestServer& server_;
    const uint8_t command_;
    const VaultTestServer::Handler original_;
    // Shared with the server's threads, which may still wake after this goes.
    std::shared_ptr<State> state_;
};

}  // namespace Testkit
