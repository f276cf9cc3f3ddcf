/*
 * Reads a client's CONNECT header, keeps it for LastRequest and then acts by mode: it opens a
 * tunnel to a loopback port, or refuses, stays silent, floods or dawdles to try a client's
 * handling of bad proxies. In tunnel mode Relay copies bytes until one side ends. Serve closes the
 * upstream socket itself but not the client's.
 */
#include "testkit/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace Testkit {
namespace {

int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies both ways until either side closes.
void Relay(int a, int b) {
    uint8_t buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        // Waits without a timeout. A hangup or error also sets revents, and the recv below then
        // ends the relay for both directions.
        if (::poll(fds, 2, -1) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0 || !WriteAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) return;
        }
    }
}

}  // namespace

bool ConnectProxy::Start() {
    return listener_.Start([this](int fd) { Serve(fd); });
}

std::string ConnectProxy::LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_;
}

void ConnectProxy::Serve(int fd) {
    std::string header;
    uint8_t byte = 0;
    // One byte at a time, because whatever follows the blank line belongs to the tunnel and a
    // larger read would swallow it. The size cap ends an endless header.
    while (header.find("\r\n\r\n") == std::string::npos && header.size() < 16384) {
        if (!ReadExact(fd, &byte, 1)) return;
        header.push_back(static_cast<char>(byte));
    }
    {
        // Held only for the copy, so LastRequest does not wait for a long tunnel.
        std::lock_guard<std::mutex> lock(mutex_);
        last_request_ = header;
    }
    switch (mode_) {
        case Mode::kRefuse407:
            // The note contains "200", so a client that searches the whole header for it would
            // take this refusal for success.
            WriteAll(fd,
                     "HTTP/1.1 407 Proxy Authentication Required\r\n"
                     "Proxy-Authenticate: Basic realm=\"test\"\r\nX-Note: not 200 \r\n\r\n");
            return;
        case Mode::kSilent: {
            uint8_t sink[256];
            while (::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            return;
        }
        case Mode::kOversizedHeader: {
            WriteAll(fd, "HTTP/1.1 200 OK\r\n");
            std::string line = "X-Filler: " + std::string(100, 'x') + "\r\n";
            // Each line has 112 bytes, so 11217 go out with the status line, and no blank line
            // ends the header.
            for (int i = 0; i < 100; ++i)
                if (!WriteAll(fd, line)) return;
            return;
        }
        case Mode::kTrickle: {
            // 65 bytes at 200 ms each take about 13 seconds. Each read soon gets a byte, so only a
            // limit on the whole exchange stops the wait.
            const std::string line = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(40, 'x');
            for (char c : line) {
                if (!WriteAll(fd, std::string(1, c))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return;
        }
        case Mode::kTunnel:
            break;
    }
    // "CONNECT host:port HTTP/1.0": only loopback targets are served.
    size_t colon = header.find(':');
    // The host is ignored: "CONNECT example:8443 HTTP/1.0" gives 8443 on loopback. A missing or
    // unreadable port gives 0 and so the 502.
    int port = colon == std::string::npos ? 0 : std::atoi(header.c_str() + colon + 1);
    int upstream = port > 0 ? ConnectLoopback(port) : -1;
    if (upstream < 0) {
        WriteAll(fd, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        return;
    }
    if (WriteAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) Relay(fd, upstream);
    ::close(upstream);
}

}  // namespace Testkit
