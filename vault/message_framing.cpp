/*
 * Turns TLV objects into wire messages and reads them back whole, either sealed with GCM or plain
 * with an optional counter-mode layer. Both readers fetch just enough bytes to see the header, let
 * ParseMessageHeader work out the length, then read exactly the remainder, so no byte of a
 * following message is taken. The sequence numbers belong to the caller and do not travel on the
 * wire: both ends must count the same messages, or the tags stop matching.
 */
#include "vault/message_framing.h"

#include <algorithm>
#include <array>

#include "platform/secure_memory.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// Checked before the buffer is sized: three length bytes can announce up to 16777215, and a reader
// must not allocate that on the word of a header.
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
    // Length bytes 82 01 00 give extra 2, a value length of 256 and a header of 4 bytes. 80 (no
    // length bytes) and 84 or more are refused. When the result is false, neither output has been
    // written.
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
    // The number is used up even when Crypt fails, so the next message gets a fresh nonce.
    uint64_t sequence = send_sequence++;
    return gcm.Crypt(wire.data(), data, count, sequence, wire.data() + count) ? 0 : kErrorGenFailure;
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
    // The longest accepted header is 5 bytes, so these 8 always contain it. receive_sequence stays
    // as it is, because the whole message is decrypted again below under the same number.
    if (!gcm.Crypt(plain.data(), first.data(), first.size(), receive_sequence, nullptr))
        return kErrorGenFailure;
    size_t header_size = 0, value_length = 0;
    if (!ParseMessageHeader(plain.data(), plain.size(), header_size, value_length) ||
        value_length > kMaxValue)
        return kErrorInvalidParameter;
    // The smallest object (tag and length 0) is 18 bytes on the wire: 8 + 10.
    size_t total = header_size + value_length + kGcmTagSize;
    buffer.assign(total, 0);
    std::copy(first.begin(), first.end(), buffer.begin());
    rc = read(buffer.data() + first.size(), total - first.size(), kMessageRestTimeoutMs);
    if (rc != 0) return rc;
    uint64_t sequence = receive_sequence++;
    size_t body = total - kGcmTagSize;
    if (!gcm.Crypt(buffer.data(), buffer.data(), body, sequence, buffer.data() + body))
        return kErrorGenFailure;
    buffer.resize(body);
    return 0;
}

int ReadPlainMessage(const ReadExactFn& read, AesCtrContext* layer, int timeout_ms,
                     std::vector<uint8_t>& buffer) {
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
    // The last condition catches a long form such as 81 01, which ends after 4 bytes while 5 have
    // already been read.
    if (!ParseMessageHeader(buffer.data(), in_hand, header_size, value_length) || value_length > kMaxValue ||
        header_size + value_length < in_hand)
        return kErrorInvalidParameter;
    size_t total = header_size + value_length;
    if (total == in_hand) return 0;
    buffer.resize(total);
    return take(in_hand, total - in_hand, kMessageRestTimeoutMs);
}

}  // namespace Varnock
