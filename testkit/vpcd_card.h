// The token simulator as a vsmartcard vpcd card: it connects to a vpcd
// reader of a private pcscd and answers it. Frames are a 2-byte
// big-endian length and the payload; a 1-byte payload is a control (0 power
// off, 1 power on, 2 reset, 4 send the ATR), anything else an APDU.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "testkit/private_pcscd.h"
#include "testkit/token_sim.h"

namespace Testkit {

class VpcdCard {
public:
    explicit VpcdCard(TokenSimulator& card) : card_(card) {}
    ~VpcdCard() { Unplug(); }
    VpcdCard(const VpcdCard&) = delete;
    VpcdCard& operator=(const VpcdCard&) = delete;

    // Connects to a reader of the daemon, trying again for a while until
    // the reader listens; then serves it on a thread. False when it never did.
    bool Plug(PrivatePcscd& pcscd, int reader);
    // Closes the connection: the reader sees the card removed.
    void Unplug();
    bool Plugged() const { return fd_.load() >= 0; }
    // After answering this many more commands the card is pulled out: the
    // next command gets no answer and the reader sees the card leave.
    void UnplugAfter(long commands) { remaining_ = commands; }

private:
    void Serve(int fd);

    TokenSimulator& card_;
    std::atomic<int> fd_{-1};
    std::atomic<long> remaining_{-1};  // -1: no planned removal
    std::thread thread_;
};

}  // namespace Testkit
