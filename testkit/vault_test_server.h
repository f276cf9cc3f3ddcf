// The vault and management server's side of the protocol, on loopback, for
// tests and the local demo: one listener speaking the own channel (falling
// to nothing else) or TLS with a certificate of the test authority. Commands
// are answered by handlers, one per command tag, so that later commands are
// added as handlers; hello (40) and the key agreement (41 with 06) are built in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/command_faults.h"
#include "testkit/loopback_listener.h"
#include "testkit/server_stream.h"

namespace Testkit {

class VaultTestServer {
public:
    enum class Transport { kOwnChannel, kTls };

    struct Options {
        Transport transport = Transport::kOwnChannel;
        std::string certificate_name = "localhost";  // TLS: the name the certificate carries
        bool trusted_certificate = true;             // TLS: issued by the test authority
        bool split_greeting = false;                 // own channel: magic and random bytes apart
        bool keep_requests = true;                   // false: Requests() stays empty (benchmarks)
    };

    // One request: its command tag and the value of its outer element.
    struct Request {
        uint8_t command = 0;
        std::vector<uint8_t> content;
        // The connection that sent it: unique across all test servers of the
        // process, so that services shared by several servers keep state per
        // connection.
        uint64_t connection = 0;
    };

    struct Reply {
        uint32_t status = 0;
        std::optional<std::string> text;  // element 80, for the user
        std::vector<uint8_t> elements;    // further encoded elements (20-2F ...)
        std::vector<uint8_t> raw;         // when not empty: sent as the whole message instead
        bool close = false;               // close the connection instead of answering
        // Keys that take over after this reply (server receive, server send).
        std::optional<std::pair<std::array<uint8_t, 32>, std::array<uint8_t, 32>>> rekey;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit VaultTestServer(Options options);
    ~VaultTestServer() { Stop(); }
    VaultTestServer(const VaultTestServer&) = delete;
    VaultTestServer& operator=(const VaultTestServer&) = delete;

    // Loads the test deployment's channel key; false when it cannot listen.
    bool Start();
    void Stop() { listener_.Stop(); }
    int Port() const { return listener_.Port(); }
    int Connections() const { return listener_.Accepted(); }

    void SetHandler(uint8_t command, Handler handler);
    // The next `count` requests of `command` are refused with `status` (and
    // `text` for the user) instead of reaching their handler.
    void RefuseNext(uint8_t command, uint32_t status, std::optional<std::string> text = {}, int count = 1);
    // The next request of `command` gets no answer: the connection is closed.
    void DropNext(uint8_t command, int count = 1);
    // The next request of `command` is carried out by its handler, and its
    // reply lost: the connection is closed instead.
    void LoseReplyNext(uint8_t command, int count = 1);
    // The next reply to `command` is sent one byte every `gap_ms`.
    void TrickleNext(uint8_t command, int gap_ms, int count = 1);
    // The handler installed for `command` (empty without one).
    Handler HandlerOf(uint8_t command);
    // The address hello names (element 20); empty: the client stays.
    void SetRedirect(const std::string& address);
    // Requests received so far, in order (none without keep_requests).
    std::vector<Request> Requests();

    // Encodes a reply as one message with the command's outer tag.
    static std::vector<uint8_t> EncodeReply(uint8_t command, const Reply& reply);
    // One element: tag, length, value.
    static std::vector<uint8_t> Element(uint32_t tag, const std::vector<uint8_t>& value);
    static std::vector<uint8_t> Element(uint32_t tag, const std::string& value);
    // The built-in answer to the key agreement's key share (41 with 06), for
    // handlers of 41 that serve the logins as well.
    static Reply KeyShare(const Request& request);

private:
    class Session;
    void Serve(int fd);
    Reply Dispatch(const Request& request);
    Reply Hello(const Request& request);

    Options options_;
    std::vector<uint8_t> channel_key_;
    TlsServer tls_;
    LoopbackListener listener_;
    std::mutex mutex_;
    std::map<uint8_t, Handler> handlers_;
    CommandFaults<uint8_t, Reply> faults_;
    // After the handler: -1 loses the reply, a positive value trickles it.
    CommandFaults<uint8_t, int> reply_faults_;
    std::string redirect_;
    std::vector<Request> requests_;
};

}  // namespace Testkit
