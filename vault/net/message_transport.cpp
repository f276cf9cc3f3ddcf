// One request message answered by one response message: framing and
// encryption on the wire (own channel or TLS), reading and checking a
// response, and the request-reply helpers every command uses.
#include <algorithm>
#include <array>

#include "vault/net/message_framing.h"
#include "vault/net/reply_deadline.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kMaxSinkText = 4096;

}  // namespace

int VaultClient::SendMessage(const uint8_t* data, size_t count, const CancelPoll* poll) {
    if (count == 0) return 0;
    VaultClientState& s = *session_;
    bool connected = Connected();
    if (connected) {
        // Sealed (or passed through the layer) and sent piece by piece.
        bool send_failed = false;
        const WriteAllFn write = [&](const uint8_t* bytes, size_t n) {
            const int rc = s.connection->SendAll(bytes, n, poll);
            send_failed = rc != 0;
            return rc;
        };
        int rc;
        if (!s.encrypted)
            rc = write(data, count);
        else if (s.connection->IsTls() == 1)
            rc = WritePlainMessage(write, s.ctr_send.get(), data, count);
        else
            rc = WriteSealedMessage(write, *s.gcm_send, s.send_sequence, data, count);
        if (rc == 0) {
            std::lock_guard<std::mutex> lock(s.status_mutex);
            ++s.status.messages_sent;
            return 0;
        }
        if (!send_failed) {
            // The cipher failed, part of the message may be out.
            Disconnect();
            return kErrorGenFailure;
        }
    }
    // Once a send failed, the two ends no longer agree on sequence numbers
    // or key streams.
    if (s.encrypted || !connected) Disconnect();
    return kErrorNotConnected;
}

int VaultClient::ReceiveMessage(std::vector<uint8_t>& buffer, int timeout_ms, const CancelPoll* poll) {
    VaultClientState& s = *session_;
    // The whole reply has an end, not only each wait for its next bytes.
    ReplyDeadline deadline(timeout_ms);
    ReadExactFn read = [&](uint8_t* into, size_t count, int wait_ms) {
        s.connection->SetReceiveDeadline(deadline.Extend(count));
        const int rc = s.connection->ReceiveExact(into, count, wait_ms, poll);
        s.connection->SetReceiveDeadline(0);
        return rc;
    };
    if (s.encrypted && s.connection->IsTls() == 0)
        return ReadSealedMessage(read, *s.gcm_receive, s.receive_sequence, timeout_ms, buffer);
    return ReadPlainMessage(read, s.encrypted ? s.ctr_receive.get() : nullptr, timeout_ms, buffer);
}

int VaultClient::ReceiveResponse(std::vector<uint8_t>& buffer, int timeout_ms, const VaultCallbacks& callbacks) {
    buffer.clear();
    if (!Connected()) {
        Disconnect();
        return kErrorNotConnected;
    }
    if (ReceiveMessage(buffer, timeout_ms, callbacks.poll) != 0) {
        Disconnect();
        return kErrorTimeout;
    }
    TlvReader reader(buffer, false);
    if (!reader.IsWellFormed() || !reader.Next() || !reader.Enter() || !reader.Find(0x01))
        return kErrorGenFailure;
    const auto status = static_cast<uint32_t>(reader.GetInteger());
    MessageSink* const sink = callbacks.sink;
    if (sink != nullptr && sink->callback != nullptr && reader.Find(0x80)) {
        std::string text = reader.GetString().substr(0, kMaxSinkText);
        sink->callback(sink->user_data, text.c_str(), status);
        // The user has seen the server's explanation.
        if (status != 0) return kCancelledByUser;
    }
    return static_cast<int>(status);
}

int VaultClient::Exchange(const uint8_t* data, size_t count, std::vector<uint8_t>& reply, int timeout_ms) {
    reply.clear();
    if (count == 0) return 0;
    // One pair for the whole request, whatever a dialog swaps meanwhile.
    const VaultCallbacks callbacks = Callbacks();
    int rc = SendMessage(data, count, callbacks.poll);
    if (rc != 0) return rc;
    return ReceiveResponse(reply, timeout_ms, callbacks);
}

int VaultClient::Transact(const TlvBuffer& request, std::vector<uint8_t>& reply, int timeout_ms) {
    return Exchange(request.Data(), request.Size(), reply, timeout_ms);
}

}  // namespace Varnock
