// A private pcscd for tests and the demo that need the real smart-card
// service, beside any pcscd of the machine, which it never touches. The
// daemon runs in mount and network namespaces of its own:
// - its /run is a folder of this process, made with mkdtemp under
//   $XDG_RUNTIME_DIR (or the build tree when that is unusable, or $TMPDIR or
//   /tmp when the build tree's path is too long for a socket), so its socket
//   folder never appears in the machine's /run and no name in a shared
//   folder can be guessed or planted;
// - empty folders stand over the USB driver bundles, so it leaves the
//   machine's readers alone;
// - its vpcd readers listen in a network of their own with only a
//   loopback interface: nothing outside the daemon's namespace reaches them.
// Cards reach the readers through ConnectReader, which a small helper inside
// the namespaces (tolvane-pcscd-helper, the daemon's parent) answers with a
// connected socket. The process's clients reach
// the daemon through PCSCLITE_CSOCK_NAME, which pcsc-lite reads once: the
// folder keeps its name for the process's life, and Stop removes it.
// Needs the right to make namespaces: root, or another user where the machine
// lets users make user namespaces (the daemon then runs in one of its own).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace Testkit {

// The first of `candidates` (folders, "" for one that is unusable) under
// which the daemon's socket has a name short enough for a socket address;
// "" when none.
std::string PcscdFolderParent(const std::vector<std::string>& candidates);

class PrivatePcscd {
public:
    // The daemon's readers, in the order the service lists them.
    static constexpr int kReaders = 4;

    PrivatePcscd() = default;
    ~PrivatePcscd() { Stop(); }
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Empty when it runs and its socket is there, else what went wrong.
    std::string Start();
    // Stops the daemon and removes every file and folder Start made.
    void Stop();
    // A socket connected to a reader (0 to kReaders - 1) of the daemon, for a vpcd card;
    // -1 while the reader does not listen (or the daemon is gone).
    int ConnectReader(int reader);
    // The helper that holds the daemon's namespaces (the daemon is its child).
    pid_t Pid() const { return pid_; }
    // pcscd's own output, for a failing test to show.
    std::string Log() const;
    // The socket the clients of this process use; "" before the first Start.
    static std::string SocketPath();
    // The folder of this process's daemons; "" before the first Start.
    static std::string Folder();

private:
    pid_t pid_ = -1;
    int broker_ = -1;       // this side of the helper's request channel
    std::mutex brokerMutex_;  // one request at a time: cards plug from several threads
    bool made_ = false;     // the folder is there and is ours to remove
};

}  // namespace Testkit
