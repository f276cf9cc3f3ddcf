#include "testkit/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "vault/net/socket_support.h"

namespace Testkit {
namespace {

int BindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

bool LoopbackListener::Start(Handler handler) {
    Varnock::IgnoreSigpipe();  // TLS writes to a peer that went away
    handler_ = std::move(handler);
    listen_fd_ = BindLoopback(port_);
    if (listen_fd_ < 0 || ::listen(listen_fd_, 16) != 0) return false;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void LoopbackListener::AcceptLoop() {
    for (;;) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // shut down
        }
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
        // The handler must leave fd open: Stop still shuts it down and closes it, and a number
        // closed early could by then belong to another socket.
        workers_.emplace_back([this, fd] {
            handler_(fd);
            ::shutdown(fd, SHUT_RDWR);  // the peer sees the end now; closed in Stop
        });
    }
}

void LoopbackListener::Stop() {
    if (listen_fd_ < 0) return;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Once the acceptor is joined, fds_ and workers_ no longer grow, so the loops below reach
    // every connection.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Wakes handlers blocked in recv or send, which would otherwise hold up the joins.
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    workers_.clear();
}

// One recv may return less than asked: a count of 5 can arrive as 2 bytes, then 3. On false the
// buffer may be partly filled.
bool ReadExact(int fd, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::recv(fd, buffer + done, count - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::send(fd, data + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    return WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Returns 0 when no port could be bound.
int UnusedLoopbackPort() {
    int port = 0;
    int fd = BindLoopback(port);
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

}  // namespace Testkit
