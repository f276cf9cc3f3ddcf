/*
 * Joins the token simulator to a card reader over a TCP socket. Plug connects, with retries, and
 * starts a thread on which Serve reads length-prefixed frames, hands commands to the simulator and
 * writes its answers back. Serve ends by returning when the socket fails or the card leaves; the
 * descriptor stays open until Unplug has joined the thread. fd_ and remaining_ are atomic because
 * the caller and that thread share them.
 */
#include "testkit/vpcd_card.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace Testkit {

namespace {

constexpr int kConnectTries = 100;  // with a pause of 50 ms: five seconds
constexpr auto kConnectPause = std::chrono::milliseconds(50);

// recv may deliver part of a frame, so it loops; a stream that ends early gives false.
bool ReadAll(int fd, uint8_t* out, size_t length) {
    while (length > 0) {
        ssize_t n = recv(fd, out, length, 0);
        if (n <= 0) return false;
        out += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The length goes high byte first: 300 bytes give 01 2C. The payload must fit 16 bits.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
bool WriteFrame(int fd, const Bytes& payload) {
    Bytes frame = {static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

}  // namespace

bool VpcdCard::Plug(PrivatePcscd& pcscd, int reader) {
    // Assigning to a std::thread that is still joinable would terminate the process.
    Unplug();
    int fd = -1;
    for (int i = 0; i < kConnectTries && fd < 0; ++i) {
        fd = pcscd.ConnectReader(reader);
        if (fd < 0) std::this_thread::sleep_for(kConnectPause);
    }
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    thread_ = std::thread([this, fd] { Serve(fd); });
    return true;
}

void VpcdCard::Unplug() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);  // ends the serving thread's read
    if (thread_.joinable()) thread_.join();
    // Closed after the join, so that the descriptor's number cannot be reused while the thread
    // still reads from it.
    if (fd >= 0) close(fd);
}

void VpcdCard::Serve(int fd) {
    for (;;) {
        uint8_t header[2];
        if (!ReadAll(fd, header, sizeof header)) return;
        Bytes payload(static_cast<size_t>(header[0] << 8 | header[1]));
        if (!ReadAll(fd, payload.data(), payload.size())) return;
        if (payload.size() == 1) {
            switch (payload[0]) {
                case 0:  // power off: the card forgets as a real one would
                case 2:
                    card_.Reset();
                    break;
                case 1:
                    break;  // power on
                case 4:
                    if (!WriteFrame(fd, card_.Atr())) return;
                    break;
                default:
                    break;
            }
            continue;
        }
        if (remaining_.load() == 0) {  // pulled out before answering
            remaining_ = -1;
            shutdown(fd, SHUT_RDWR);
            return;
        }
        // UnplugAfter(2) counts 2, 1, 0 over two commands; the third finds 0 and is not processed.
        // Control frames do not count.
        if (remaining_.load() > 0) --remaining_;
        const Bytes answer = card_.Process(payload);
        if (answer.empty()) {  // a command the card dropped: the reader loses it
            shutdown(fd, SHUT_RDWR);
            return;
        }
        if (!WriteFrame(fd, answer)) return;
    }
}

}  // namespace Testkit
