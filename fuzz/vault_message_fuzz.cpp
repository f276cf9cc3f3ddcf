// Fuzz target for a message received from the vault server. The first byte
// picks the path:
//   0  the own channel's wire bytes as they come (sealed under a known key);
//   1  a message the target seals itself, so that the framing behind the
//      tag check is reached; it must come back as it was;
//   2  TLS without the counter-mode layer; 3  with it (sealed by the target);
//   4  the whole way through a client over loopback: the rest begins with the
//      server's 34-byte channel greeting, followed by reply messages that a
//      stand-in server seals with the key its greeting gives and sends, then
//      it closes. The client opens the channel and sends requests while
//      replies arrive. A greeting without the magic is not tried here: the
//      client's fall-back to TLS loads a trust store each time (the tests
//      cover it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/secure_memory.h"
#include "testkit/test_deployment.h"
#include "token/card/tlv.h"
#include "vault/net/aes_context.h"
#include "vault/net/message_framing.h"
#include "vault/net/own_channel.h"
#include "vault/net/proxy_discovery.h"
#include "vault/status.h"
#include "vault/vault_client.h"
#include "vault/vault_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint8_t kKey[32] = {0x42, 0x13, 0x37};
constexpr uint8_t kZeroCounter[Varnock::kAesCounterSize] = {};

// Reads exactly from the input; past its end the peer has closed.
Varnock::ReadExactFn Reader(const Bytes& wire, size_t& offset) {
    return [&wire, &offset](uint8_t* into, size_t count, int) {
        if (wire.size() - offset < count) return Varnock::kErrorNotConnected;
        std::memcpy(into, wire.data() + offset, count);
        offset += count;
        return 0;
    };
}

// A successful read took one whole object off the front of what was sent.
void CheckObject(int rc, const Bytes& sent, const Bytes& got) {
    if (rc != 0) return;
    Check(got.size() >= 2 && got.size() <= sent.size() && std::equal(got.begin(), got.end(), sent.begin()));
    size_t header = 0, length = 0;
    Check(Varnock::ParseMessageHeader(got.data(), got.size(), header, length) &&
          header + length == got.size() && length <= Varnock::kMaxMessageValue);
}

void Sealed(const Bytes& input, bool seal_first) {
    Varnock::AesGcmContext send, receive;
    Check(send.SetKey(kKey, Varnock::GcmDirection::Send) &&
          receive.SetKey(kKey, Varnock::GcmDirection::Receive));
    Bytes wire = input;
    uint64_t send_sequence = 0, receive_sequence = 0;
    if (seal_first) Check(Varnock::SealMessage(send, send_sequence, input.data(), input.size(), wire) == 0);
    size_t offset = 0;
    Bytes got;
    const int rc = Varnock::ReadSealedMessage(Reader(wire, offset), receive, receive_sequence, 0, got);
    if (!seal_first) {
        Check(rc != 0);  // nothing passes the tag check without the key
        return;
    }
    CheckObject(rc, input, got);
    if (rc == 0) Check(got == input);
}

void Plain(const Bytes& input, bool layered) {
    Varnock::AesCtrContext send, receive;
    Check(send.SetKey(kKey, kZeroCounter) && receive.SetKey(kKey, kZeroCounter));
    Bytes wire = input;
    if (layered) Check(send.Crypt(wire.data(), input.data(), input.size()));
    size_t offset = 0;
    Bytes got;
    const int rc = Varnock::ReadPlainMessage(Reader(wire, offset), layered ? &receive : nullptr, 0, got);
    CheckObject(rc, input, got);
    if (rc == 0) Check(offset == got.size());
}

// --- the loopback path ----------------------------------------------------

// A stand-in server: each connection gets the bytes waiting for it (once;
// a second connection, the client's TLS attempt, gets none), sees its write
// side closed and is read until the client closes.
class StandInServer {
public:
    StandInServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        Check(listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
              ::listen(listen_, 4) == 0);
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return port_; }
    void Offer(Bytes bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(bytes);
    }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Bytes bytes;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (waiting_) bytes = std::move(*waiting_);
                waiting_.reset();
            }
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            uint8_t sink[4096];
            while (::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            ::close(fd);
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::optional<Bytes> waiting_;
};

StandInServer& Server() {
    static StandInServer* server = [] {
        if (Testkit::UseTestDeployment() != 0) std::abort();
        Varnock::SetProxyLookup([](const std::string&, int) { return Varnock::ProxyInfo{}; });
        return new StandInServer();
    }();
    return *server;
}

// What the stand-in sends: the greeting as given, then each following object
// sealed in turn with the key of its random bytes (the remainder, when no
// object header begins it, as one piece).
Bytes ServerBytes(const Bytes& input) {
    const size_t greeting = Varnock::kChannelHelloSize;
    Bytes out(input.begin(), input.begin() + static_cast<long>(greeting));
    Platform::SecureBytes channel_key;
    uint8_t key[32];
    Varnock::AesGcmContext gcm;
    Check(Varnock::ReadChannelKey(channel_key) == 0 &&
          Varnock::DeriveChannelKey(channel_key.data(), input.data() + 2, key) == 0 &&
          gcm.SetKey(key, Varnock::GcmDirection::Send));
    uint64_t sequence = 0;
    for (size_t at = greeting; at < input.size();) {
        size_t header = 0, length = 0, piece = input.size() - at;
        if (Varnock::ParseMessageHeader(input.data() + at, piece, header, length) && header + length < piece)
            piece = header + length;
        Bytes sealed;
        Check(Varnock::SealMessage(gcm, sequence, input.data() + at, piece, sealed) == 0);
        out.insert(out.end(), sealed.begin(), sealed.end());
        at += piece;
    }
    return out;
}

void ThroughClient(const Bytes& input) {
    if (input.size() < Varnock::kChannelHelloSize || input[0] != Varnock::kChannelMagic[0] ||
        input[1] != Varnock::kChannelMagic[1])
        return;
    StandInServer& server = Server();
    server.Offer(ServerBytes(input));
    Varnock::VaultClient client;
    if (client.Connect("127.0.0.1", server.Port(), 5000) != 0) return;
    Varnock::StateLockGuard lock(client.SessionLock());
    Varnock::TlvBuffer request(16);
    request.AppendInteger(0x01, 1);
    request.Enclose(0x4C);
    std::vector<uint8_t> reply;
    // Until the replies run out: the stand-in then has closed and the client
    // drops the session.
    for (int n = 0; n < 8 && client.GetSessionInfo().connected; ++n) {
        (void)client.Transact(request, reply, 5000);
        Check(reply.size() <= Varnock::kMaxMessageValue + 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Bytes input(data + 1, data + size);
    switch (data[0] % 5) {
        case 0:
            Sealed(input, false);
            break;
        case 1:
            Sealed(input, true);
            break;
        case 2:
            Plain(input, false);
            break;
        case 3:
            Plain(input, true);
            break;
        default:
            ThroughClient(input);
    }
    return 0;
}
