/*
 * Frames TLV objects as GCM-sealed messages or as plain ones with an optional counter-mode layer,
 * mostly working in pieces of at most kWirePieceSize so that ciphering can go on while the rest
 * travels. The readers first take a few bytes, learn the full length through ParseMessageHeader,
 * and then read exactly up to the end of that message. Sequence numbers and cipher contexts belong
 * to the caller and advance with each message, so messages must be handled one at a time and in
 * order.
 */
#include "vault/net/message_framing.h"

#include <algorithm>
#include <array>

#include "platform/secure_memory.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kMaxValue = 1048576;

}  // namespace

bool ParseMessageHeader(const uint8_t* bytes, size_t count, size_t& header_size, size_t& value_length) {
    if (count < 2) return false;
    uint8_t tag = bytes[0];
    // One-byte application tags only: 5F and 7F would announce a second byte.
    if (tag < 0x40 || tag > 0x7F || (tag & 0x1F) == 0x1F) return false;
    uint8_t first = bytes[1];
    if (first < 0x80) {
        header_size = 2;
        value_length = first;
        return true;
    }
    // 81 80 gives extra 1, a value length of 128 and a header of 3 bytes. The check on count keeps
    // the loop below inside the bytes at hand.
    size_t extra = first & 0x7F;
    if (extra < 1 || extra > 3 || count < 2 + extra) return false;
    value_length = 0;
    for (size_t i = 0; i < extra; ++i) value_length = (value_length << 8) | bytes[2 + i];
    header_size = 2 + extra;
    return true;
}

int SealMessage(AesGcmContext& gcm, uint64_t& send_sequence, const uint8_t* data, size_t count,
                std::vector<uint8_t>& wire) {
    wire.assign(count + kGcmTagSize, 0);
    uint64_t sequence = send_sequence++;
    return gcm.Crypt(wire.data(), data, count, sequence, wire.data() + count) ? 0 : kErrorGenFailure;
}

int WriteSealedMessage(const WriteAllFn& write, AesGcmContext& gcm, uint64_t& send_sequence,
                       const uint8_t* data, size_t count) {
    // The number is used up whatever happens next, so a message that fails half way does not share
    // its nonce with the following one.
    if (!gcm.Begin(send_sequence++)) return kErrorGenFailure;
    std::array<uint8_t, kWirePieceSize> piece;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, piece.size());
        if (!gcm.Update(piece.data(), data + done, n)) return kErrorGenFailure;
        if (int rc = write(piece.data(), n); rc != 0) return rc;
        done += n;
    }
    // The tag exists only after the last piece has been encrypted, so it goes out as a write of
    // its own. An empty message consists of this tag alone.
    uint8_t tag[kGcmTagSize];
    if (!gcm.Finish(tag)) return kErrorGenFailure;
    return write(tag, sizeof(tag));
}

int WritePlainMessage(const WriteAllFn& write, AesCtrContext* layer, const uint8_t* data, size_t count) {
    if (layer == nullptr) return write(data, count);
    // Encrypting into a separate piece leaves the caller's data unchanged. The layer advances with
    // each piece, so the pieces must go out in this order.
    std::array<uint8_t, kWirePieceSize> piece;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, piece.size());
        if (!layer->Crypt(piece.data(), data + done, n)) return kErrorGenFailure;
        if (int rc = write(piece.data(), n); rc != 0) return rc;
        done += n;
    }
    return 0;
}

int ReadSealedMessage(const ReadExactFn& read, AesGcmContext& gcm, uint64_t& receive_sequence, int timeout_ms,
                      std::vector<uint8_t>& buffer) {
    std::array<uint8_t, 8> first{};
    int rc = read(first.data(), first.size(), timeout_ms);
    if (rc != 0) {
        buffer.clear();
        return rc;
    }
    std::array<uint8_t, 8> plain{};
    Platform::WipeOnExit<std::array<uint8_t, 8>> wipe(plain);
    // Decrypts under the current number without advancing it, as the message itself is opened
    // under the same one.
    if (!gcm.Crypt(plain.data(), first.data(), first.size(), receive_sequence, nullptr))
        return kErrorGenFailure;
    size_t header_size = 0, value_length = 0;
    if (!ParseMessageHeader(plain.data(), plain.size(), header_size, value_length) ||
        value_length > kMaxValue)
        return kErrorInvalidParameter;
    // The smallest object (tag and length 0) is 18 bytes on the wire: 8 + 10.
    const size_t body = header_size + value_length;
    buffer.resize(body + kGcmTagSize);
    std::copy(first.begin(), first.end(), buffer.begin());
    // The first 8 bytes were opened above only to find the length: the
    // message is opened again from its start, as it arrives.
    if (!gcm.Begin(receive_sequence)) return kErrorGenFailure;
    // opened counts the body bytes already decrypted, arrived the wire bytes received, tag
    // included. They differ once the tag begins to arrive.
    size_t opened = 0, arrived = first.size();
    while (true) {
        // Opens what has arrived, keeping the tag's bytes out.
        const size_t ready = std::min(arrived, body);
        // For the smallest message, body is 2 and the buffer 18 bytes: the first pass opens 2 of
        // the 8 bytes at hand, and later passes, which bring only tag bytes, call Update with a
        // count of 0, which succeeds.
        if (!gcm.Update(buffer.data() + opened, buffer.data() + opened, ready - opened)) {
            // Bytes opened so far have not been checked against the tag, so they are wiped on each
            // way out of the loop that fails.
            Platform::Wipe(buffer.data(), buffer.size());
            return kErrorGenFailure;
        }
        opened = ready;
        if (arrived == buffer.size()) break;
        const size_t n = std::min(buffer.size() - arrived, kWirePieceSize);
        if ((rc = read(buffer.data() + arrived, n, kMessageRestTimeoutMs)) != 0) {
            Platform::Wipe(buffer.data(), buffer.size());
            return rc;
        }
        arrived += n;
    }
    // Advanced once the whole message has arrived, before the tag is judged: a message that fails
    // its check has still used its number.
    ++receive_sequence;
    if (!gcm.Finish(buffer.data() + body)) {
        Platform::Wipe(buffer.data(), buffer.size());
        return kErrorGenFailure;
    }
    // Cuts off the tag, leaving the caller just the object with its header.
    buffer.resize(body);
    return 0;
}

int ReadPlainMessage(const ReadExactFn& read, AesCtrContext* layer, int timeout_ms,
                     std::vector<uint8_t>& buffer) {
    // Reads into buffer and decrypts in place. The layer's key stream runs on from call to call,
    // so each byte must pass through it once, in order of arrival. buffer.data() is taken anew on
    // each call because the resizes below may move the storage.
    auto take = [&](size_t offset, size_t count, int wait_ms) {
        int rc = read(buffer.data() + offset, count, wait_ms);
        if (rc != 0) return rc;
        if (layer != nullptr && !layer->Crypt(buffer.data() + offset, buffer.data() + offset, count))
            return kErrorGenFailure;
        return 0;
    };
    buffer.assign(2, 0);
    int rc = take(0, 2, timeout_ms);
    if (rc != 0) {
        buffer.clear();
        return rc;
    }
    size_t in_hand = 2;
    if (buffer[1] >= 0x80) {
        // A long form has at least 128 value bytes, so 5 bytes are always
        // this message's; a shorter one is refused below.
        buffer.resize(5);
        if ((rc = take(2, 3, kMessageRestTimeoutMs)) != 0) return rc;
        in_hand = 5;
    }
    size_t header_size = 0, value_length = 0;
    // A long form such as 81 01 ends after 4 bytes, fewer than the 5 in hand, and is refused; 81
    // 02 ends at exactly 5 and leaves the loop below nothing to read.
    if (!ParseMessageHeader(buffer.data(), in_hand, header_size, value_length) || value_length > kMaxValue ||
        header_size + value_length < in_hand)
        return kErrorInvalidParameter;
    size_t total = header_size + value_length;
    buffer.resize(total);
    for (size_t done = in_hand; done < total;) {
        const size_t n = std::min(total - done, kWirePieceSize);
        if ((rc = take(done, n, kMessageRestTimeoutMs)) != 0) return rc;
        done += n;
    }
    return 0;
}

}  // namespace Varnock
