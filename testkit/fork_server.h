// Children that run project code, forked cheaply and safely: a server
// process forked before any thread of the test starts (so it never has
// threads) forks each child on request. A child's case is a line of text
// that `play` turns into its exit code; every wait on one has a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "testkit/child_process.h"

namespace Testkit {

class ForkServer {
public:
    using Play = int (*)(const std::string& child_case);

    ForkServer() = default;
    ~ForkServer() { Stop(); }
    ForkServer(const ForkServer&) = delete;
    ForkServer& operator=(const ForkServer&) = delete;

    // Forks the server when this process runs no other thread; false (and
    // nothing started) when it does.
    bool Start(Play play);
    bool Running() const { return channel_ >= 0; }
    void Stop();

    // Runs one child for `child_case` and waits for it until `bound`;
    // `what` names the case in the report.
    ChildEnd Run(const std::string& child_case, std::chrono::milliseconds bound, const std::string& what);

private:
    pid_t pid_ = -1;
    int channel_ = -1;
};

}  // namespace Testkit
