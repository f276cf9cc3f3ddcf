/*
 * Plays the server's half of the vault protocol on each accepted connection. Serve sets up the
 * transport, then loops: it reads a message, records it, lets Dispatch find the reply, sends that
 * and switches keys if the reply asks for it. Session hides which protection is in force, so the
 * loop is the same for each transport. Tests steer the outcome through installed handlers and
 * through armed faults, which act either before a command is carried out or on its reply.
 * Handlers, the redirect address and recorded requests are shared between connections under
 * mutex_.
 */
#include "testkit/vault_test_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "platform/settings.h"
#include "testkit/reply_capture.h"
#include "testkit/server_agreement.h"
#include "testkit/test_deployment.h"
#include "token/card/tlv.h"
#include "vault/net/aes_context.h"
#include "vault/net/message_framing.h"
#include "vault/net/own_channel.h"
#include "vault/status.h"
#include "vault/vault_client.h"

namespace Testkit {

using Varnock::AesCtrContext;
using Varnock::AesGcmContext;
using Varnock::GcmDirection;

// One connection's channel state on the server's side.
class VaultTestServer::Session {
public:
    explicit Session(std::unique_ptr<ServerStream> stream) : stream_(std::move(stream)) {}

    // The own channel's handshake, mirrored: the client's hello first.
    bool Greet(const std::vector<uint8_t>& channel_key, bool split) {
        // The hello is the two magic bytes followed by the client's random part.
        uint8_t hello[Varnock::kChannelHelloSize];
        if (!stream_->Read(hello, sizeof(hello)) || hello[0] != Varnock::kChannelMagic[0] ||
            hello[1] != Varnock::kChannelMagic[1])
            return false;
        std::array<uint8_t, 32> key{};
        // The receiving key comes from the client's random bytes and the sending key, further
        // down, from the server's own, so each direction has its own key.
        if (Varnock::DeriveChannelKey(channel_key.data(), hello + 2, key.data()) != 0 ||
            !gcm_receive_.SetKey(key.data(), GcmDirection::Receive))
            return false;
        uint8_t answer[Varnock::kChannelHelloSize] = {Varnock::kChannelMagic[0], Varnock::kChannelMagic[1]};
        RAND_bytes(answer + 2, Varnock::kChannelRandomSize);
        if (Varnock::DeriveChannelKey(channel_key.data(), answer + 2, key.data()) != 0 ||
            !gcm_send_.SetKey(key.data(), GcmDirection::Send))
            return false;
        // From here on Receive and Send use the sealed framing; the greeting answer itself is
        // written straight to the stream, unencrypted.
        sealed_ = true;
        if (!split) return stream_->Write(answer, sizeof(answer));
        if (!stream_->Write(answer, 2)) return false;
        // The pause leaves the client with just the magic bytes for a while, so it has to cope
        // with a greeting that arrives in pieces.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return stream_->Write(answer + 2, Varnock::kChannelRandomSize);
    }

    // 0, or the framing's status (a value over 1 MiB gives 87).
    int Receive(std::vector<uint8_t>& message) {
        // Adapts the stream to the framing's callback; its third argument is ignored here.
        Varnock::ReadExactFn read = [this](uint8_t* into, size_t count, int) {
            return stream_->Read(into, count) ? 0 : Varnock::kErrorNotConnected;
        };
        if (sealed_) return Varnock::ReadSealedMessage(read, gcm_receive_, receive_sequence_, 0, message);
        // Without the own channel, messages are plain until Rekey adds the counter-mode layer.
        return Varnock::ReadPlainMessage(read, layered_ ? &ctr_receive_ : nullptr, 0, message);
    }

    // With a gap, one byte at a time.
    bool Send(const std::vector<uint8_t>& message, int gap_ms = 0) {
        // Adapts the stream for writing. A positive gap sends the framed bytes singly with a pause
        // after each, so a 100-byte frame at 5 ms takes at least half a second.
        const Varnock::WriteAllFn write = [this, gap_ms](const uint8_t* data, size_t count) {
            if (gap_ms <= 0) return stream_->Write(data, count) ? 0 : Varnock::kErrorNotConnected;
            for (size_t i = 0; i < count; ++i) {
                if (!stream_->Write(data + i, 1)) return Varnock::kErrorNotConnected;
                std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
            }
            return 0;
        };
        if (sealed_)
            return Varnock::WriteSealedMessage(write, gcm_send_, send_sequence_, message.data(),
                                               message.size()) == 0;
        return Varnock::WritePlainMessage(write, layered_ ? &ctr_send_ : nullptr, message.data(),
                                          message.size()) == 0;
    }

    // Takes the keys from the server's point of view, receiving first. On the own channel it
    // replaces both keys and restarts both sequences; otherwise it switches on the counter-mode
    // layer, which starts from a zero counter. False means a key was not accepted.
    bool Rekey(const std::array<uint8_t, 32>& receive, const std::array<uint8_t, 32>& send) {
        if (sealed_) {
            receive_sequence_ = send_sequence_ = 0;
            return gcm_receive_.SetKey(receive.data(), GcmDirection::Receive) &&
                   gcm_send_.SetKey(send.data(), GcmDirection::Send);
        }
        const uint8_t zero[Varnock::kAesCounterSize] = {};
        layered_ = ctr_receive_.SetKey(receive.data(), zero) && ctr_send_.SetKey(send.data(), zero);
        return layered_;
    }

private:
    std::unique_ptr<ServerStream> stream_;
    bool sealed_ = false;   // own channel
    bool layered_ = false;  // counter-mode layer inside TLS
    AesGcmContext gcm_receive_, gcm_send_;
    AesCtrContext ctr_receive_, ctr_send_;
    // Counted separately for each direction, and reset together by Rekey.
    uint64_t receive_sequence_ = 0, send_sequence_ = 0;
};

VaultTestServer::VaultTestServer(Options options) : options_(std::move(options)) {}

// Everything Serve reads is prepared before the listener starts, because a connection may arrive
// at once. False means that the settings, the channel key, the TLS identity or the listener
// failed.
bool VaultTestServer::Start() {
    // Settings that are already loaded are kept; the test deployment is used only when there are
    // none.
    if (!Platform::DeploymentSettings::Get().Loaded() && UseTestDeployment() != 0) return false;
    Platform::SecureBytes key;
    if (Platform::DeploymentSettings::Get().GetBytes("vault", "channel_key", 32, key) != 0) return false;
    channel_key_.assign(key.begin(), key.end());
    if (options_.transport == Transport::kTls) {
        CertifiedKey identity = options_.trusted_certificate ? TestPki::Get().Issue(options_.certificate_name)
                                                             : TestPki::SelfSigned(options_.certificate_name);
        if (!tls_.Init(identity)) return false;
    }
    return listener_.Start([this](int fd) { Serve(fd); });
}

// Replaces any earlier handler for the command and takes precedence over the built-in answers to
// 40 and 41. A request already being handled finishes with the handler it started with.
void VaultTestServer::SetHandler(uint8_t command, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[command] = std::move(handler);
}

// Gives an empty function when none is installed, which is also the case for 40 and 41 while only
// their built-in answers apply.
VaultTestServer::Handler VaultTestServer::HandlerOf(uint8_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handlers_.find(command);
    return found == handlers_.end() ? Handler() : found->second;
}

void VaultTestServer::SetRedirect(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    redirect_ = address;
}

std::vector<VaultTestServer::Request> VaultTestServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<uint8_t> VaultTestServer::Element(uint32_t tag, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> out = Varnock::EncodeTlvHeader(tag, value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::vector<uint8_t> VaultTestServer::Element(uint32_t tag, const std::string& value) {
    return Element(tag, std::vector<uint8_t>(value.begin(), value.end()));
}

// Wraps the whole reply in one element tagged with the command: the status (01) first, then the
// text (80) if there is one, then the reply's ready-encoded elements. Status 5 to command 44 thus
// becomes an element 44 that begins with an 01 holding 5.
std::vector<uint8_t> VaultTestServer::EncodeReply(uint8_t command, const Reply& reply) {
    Varnock::TlvBuffer status(8);
    status.AppendInteger(0x01, reply.status);
    std::vector<uint8_t> content(status.Data(), status.Data() + status.Size());
    if (reply.text) {
        std::vector<uint8_t> text = Element(0x80, *reply.text);
        content.insert(content.end(), text.begin(), text.end());
    }
    content.insert(content.end(), reply.elements.begin(), reply.elements.end());
    return Element(command, content);
}

void VaultTestServer::Serve(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));  // as the client: whole messages
    std::unique_ptr<ServerStream> stream;
    if (options_.transport == Transport::kTls) {
        // A client that tries the own channel first is sent away at once
        // (a server that stayed silent would cost it 10 s).
        uint8_t first[2] = {};
        // Peeking leaves the two bytes in the socket, so the TLS handshake below still sees them.
        if (::recv(fd, first, sizeof(first), MSG_PEEK | MSG_WAITALL) != 2 ||
            (first[0] == Varnock::kChannelMagic[0] && first[1] == Varnock::kChannelMagic[1]))
            return;
        stream = tls_.Accept(fd);
    } else {
        stream = std::make_unique<PlainStream>(fd);
    }
    if (!stream) return;
    // Shared by all server objects in the process, so connection numbers do not repeat between
    // them; atomic because connections may be counted concurrently.
    static std::atomic<uint64_t> next_connection{1};
    const uint64_t connection = next_connection++;
    Session session(std::move(stream));
    if (options_.transport == Transport::kOwnChannel && !session.Greet(channel_key_, options_.split_greeting))
        return;
    std::vector<uint8_t> message;
    while (session.Receive(message) == 0) {
        // The command is the tag of the message's outer element, and the value of that element
        // becomes the request's content.
        Request request{message[0], {}, connection};
        Varnock::TlvReader reader(message, false);
        if (!reader.Next()) return;
        request.content.assign(reader.Value(), reader.Value() + reader.ValueLength());
        if (options_.keep_requests) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before dispatch, so refused and dropped commands show up in Requests() too.
            requests_.push_back(request);
        }
        Reply reply = Dispatch(request);
        if (reply.close) return;
        // Taken only after Dispatch, so the command's effects stand whatever happens to the reply.
        // Nothing armed gives 0, a normal send; a negative value loses the reply and a positive
        // one is the gap between bytes. A connection closed just above leaves such a fault armed.
        const int gap_ms = reply_faults_.Take(request.command).value_or(0);
        if (gap_ms < 0) return;  // carried out, reply lost
        const std::vector<uint8_t> encoded =
            reply.raw.empty() ? EncodeReply(request.command, reply) : std::vector<uint8_t>();
        // A raw reply is sent exactly as given, with its status, text and elements ignored.
        const std::vector<uint8_t>& answer = reply.raw.empty() ? encoded : reply.raw;
        CaptureVaultReply(answer);
        if (!session.Send(answer, gap_ms)) return;
        // The switch comes after sending, so the reply that announces it still travels under the
        // old keys and the next message uses the new ones.
        if (reply.rekey && !session.Rekey(reply.rekey->first, reply.rekey->second)) return;
    }
}

// The refusal stands in for the handler, which does not run, so the refused command changes
// nothing.
void VaultTestServer::RefuseNext(uint8_t command, uint32_t status, std::optional<std::string> text, int count) {
    Reply refusal;
    refusal.status = status;
    refusal.text = std::move(text);
    faults_.Arm(command, std::move(refusal), count);
}

// Closes the connection before the command is carried out, unlike LoseReplyNext, where it has
// already taken effect.
void VaultTestServer::DropNext(uint8_t command, int count) {
    Reply drop;
    drop.close = true;
    faults_.Arm(command, std::move(drop), count);
}

void VaultTestServer::LoseReplyNext(uint8_t command, int count) {
    reply_faults_.Arm(command, -1, count);
}

void VaultTestServer::TrickleNext(uint8_t command, int gap_ms, int count) {
    // At least 1, because 0 would mean a normal send and a negative value a lost reply.
    reply_faults_.Arm(command, std::max(gap_ms, 1), count);
}

// An armed fault wins over an installed handler, and a handler over the built-in answers; a
// command with none of these is answered as not supported.
VaultTestServer::Reply VaultTestServer::Dispatch(const Request& request) {
    if (auto fault = faults_.Take(request.command)) return *fault;
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handlers_.find(request.command);
        // Copied so that the handler runs without the lock. It may then call back into this
        // server, or block as a relay does, without stalling other connections.
        if (it != handlers_.end()) handler = it->second;
    }
    if (handler) return handler(request);
    if (request.command == 0x40) return Hello(request);
    if (request.command == 0x41) return KeyShare(request);
    Reply unknown;
    unknown.status = Varnock::kErrorNotSupported;
    return unknown;
}

// Requires a 5-byte element 04 and an element 05, whose content is not looked at.
VaultTestServer::Reply VaultTestServer::Hello(const Request& request) {
    Varnock::TlvReader reader(request.content, false);
    Reply reply;
    if (!reader.Find(0x04) || reader.ValueLength() != 5 || !reader.Find(0x05)) {
        reply.status = Varnock::kErrorInvalidParameter;
        return reply;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The element is sent even when the redirect address is empty.
    reply.elements = Element(0x20, redirect_);
    return reply;
}

// Derives the secret from the client's share in element 06 and passes new keys to Serve in rekey.
// They stay on the server's side: EncodeReply does not put them in the answer.
VaultTestServer::Reply VaultTestServer::KeyShare(const Request& request) {
    Varnock::TlvReader reader(request.content, false);
    Reply reply;
    std::array<uint8_t, 48> secret{};
    if (!reader.Find(0x06) || !ServerSharedSecret(reader.Value(), reader.ValueLength(), secret.data())) {
        reply.status = Varnock::kErrorInvalidParameter;
        return reply;
    }
    // The server sends with the key the client receives with.
    std::array<uint8_t, 32> client_receive{}, client_send{};
    Varnock::DeriveAgreementKeys(secret.data(), client_receive.data(), client_send.data());
    // Session::Rekey takes the receiving key first, and for the server that is the key the client
    // sends with.
    reply.rekey = std::make_pair(client_send, client_receive);
    return reply;
}

}  // namespace Testkit
