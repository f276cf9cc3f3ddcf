// A TCP listener on 127.0.0.1 with an ephemeral port. Each accepted
// connection runs the handler on its own thread with a blocking socket,
// shut down when the handler returns;
// Stop (or the destructor) shuts every socket down and joins the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Testkit {

class LoopbackListener {
public:
    using Handler = std::function<void(int fd)>;

    LoopbackListener() = default;
    ~LoopbackListener() { Stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens and starts accepting; false when no socket could be made.
    bool Start(Handler handler);
    void Stop();
    int Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }

private:
    void AcceptLoop();

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> fds_;
    std::vector<std::thread> workers_;
};

// Blocking helpers for the server side; false when the peer closed or failed.
bool ReadExact(int fd, uint8_t* buffer, size_t count);
bool WriteAll(int fd, const uint8_t* data, size_t count);
bool WriteAll(int fd, const std::string& text);

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int UnusedLoopbackPort();

}  // namespace Testkit
