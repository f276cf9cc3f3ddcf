#include "vault/net/message_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "vault/status.h"

namespace Varnock {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(MessageFraming, HeaderTable) {
    const struct {
        const char* name;
        Bytes bytes;
        bool ok;
        size_t header;
        size_t value;
    } cases[] = {
        {"short form", {0x40, 0x10}, true, 2, 0x10},
        {"empty value", {0x41, 0x00}, true, 2, 0},
        {"81", {0x44, 0x81, 0x80}, true, 3, 0x80},
        {"82", {0x44, 0x82, 0x01, 0x00}, true, 4, 0x100},
        {"83 at the limit", {0x4C, 0x83, 0x10, 0x00, 0x00}, true, 5, 0x100000},
        {"84 is no length form", {0x4C, 0x84, 0, 0, 0, 1}, false, 0, 0},
        {"80 is no length form", {0x4C, 0x80}, false, 0, 0},
        {"long form cut short", {0x4C, 0x82, 0x01}, false, 0, 0},
        {"context tag", {0x80, 0x01}, false, 0, 0},
        {"universal tag", {0x30, 0x01}, false, 0, 0},
        {"5F announces a two-byte tag", {0x5F, 0x01}, false, 0, 0},
        {"7F announces a two-byte tag", {0x7F, 0x49}, false, 0, 0},
        {"one byte", {0x40}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t header = 0, value = 0;
        EXPECT_EQ(ParseMessageHeader(c.bytes.data(), c.bytes.size(), header, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(header, c.header);
            EXPECT_EQ(value, c.value);
        }
    }
}

// A byte queue that records the size of every read.
struct Wire {
    std::deque<uint8_t> bytes;
    std::vector<size_t> reads;
    ReadExactFn Reader() {
        return [this](uint8_t* into, size_t count, int) {
            reads.push_back(count);
            if (bytes.size() < count) return kErrorNotConnected;
            for (size_t i = 0; i < count; ++i) {
                into[i] = bytes.front();
                bytes.pop_front();
            }
            return 0;
        };
    }
};

TEST(MessageFraming, PlainMessagesTable) {
    const struct {
        const char* name;
        Bytes wire;
        int result;
        Bytes message;
        std::vector<size_t> reads;
    } cases[] = {
        {"empty object", {0x40, 0x00, 0x99}, 0, {0x40, 0x00}, {2}},
        {"short object", {0x40, 0x02, 0x01, 0x00, 0x99}, 0, {0x40, 0x02, 0x01, 0x00}, {2, 2}},
        {"over 1 MiB", {0x40, 0x83, 0x10, 0x00, 0x01}, kErrorInvalidParameter, {}, {2, 3}},
        {"long form shorter than its header read",
         {0x40, 0x81, 0x01, 0x05, 0x99},
         kErrorInvalidParameter,
         {},
         {2, 3}},
        {"closed mid-message", {0x40, 0x05, 0x01}, kErrorNotConnected, {}, {2, 5}},
        {"bad tag", {0x30, 0x00}, kErrorInvalidParameter, {}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wire wire{{c.wire.begin(), c.wire.end()}, {}};
        Bytes message;
        EXPECT_EQ(ReadPlainMessage(wire.Reader(), nullptr, 1000, message), c.result);
        if (c.result == 0) {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(wire.reads, c.reads);
    }
}

TEST(MessageFraming, SealedEmptyObjectIsEighteenBytes) {
    const uint8_t key[32] = {7};
    AesGcmContext send, receive;
    ASSERT_TRUE(send.SetKey(key, GcmDirection::Send));
    ASSERT_TRUE(receive.SetKey(key, GcmDirection::Receive));
    uint64_t send_sequence = 0, receive_sequence = 0;
    const Bytes object = {0x41, 0x00};
    Bytes sealed;
    ASSERT_EQ(SealMessage(send, send_sequence, object.data(), object.size(), sealed), 0);
    ASSERT_EQ(sealed.size(), 18u);
    Wire wire{{sealed.begin(), sealed.end()}, {}};
    Bytes message;
    ASSERT_EQ(ReadSealedMessage(wire.Reader(), receive, receive_sequence, 1000, message), 0);
    EXPECT_EQ(message, object);
    EXPECT_EQ(wire.reads, (std::vector<size_t>{8, 10}));
    EXPECT_EQ(receive_sequence, 1u);

    // A tampered tag is a cipher failure.
    ASSERT_EQ(SealMessage(send, send_sequence, object.data(), object.size(), sealed), 0);
    sealed.back() ^= 1;
    Wire bad{{sealed.begin(), sealed.end()}, {}};
    EXPECT_EQ(ReadSealedMessage(bad.Reader(), receive, receive_sequence, 1000, message), kErrorGenFailure);
}

// A message of several wire pieces: sealed piece by piece it is the same
// bytes as sealed whole, it is read in pieces, and a bad tag leaves nothing
// of what was opened on the way.
TEST(MessageFraming, SealedMessageInPieces) {
    const uint8_t key[32] = {9, 8, 7};
    Bytes object = {0x4A, 0x83, 0x03, 0x00, 0x05};  // three pieces and 10 bytes
    for (size_t i = 0; i < 0x30005; ++i) object.push_back(static_cast<uint8_t>(i * 7));

    AesGcmContext whole, pieces, receive;
    ASSERT_TRUE(whole.SetKey(key, GcmDirection::Send));
    ASSERT_TRUE(pieces.SetKey(key, GcmDirection::Send));
    ASSERT_TRUE(receive.SetKey(key, GcmDirection::Receive));
    uint64_t whole_sequence = 0, pieces_sequence = 0, receive_sequence = 0;
    Bytes sealed, written;
    std::vector<size_t> writes;
    ASSERT_EQ(SealMessage(whole, whole_sequence, object.data(), object.size(), sealed), 0);
    const WriteAllFn write = [&](const uint8_t* data, size_t count) {
        writes.push_back(count);
        written.insert(written.end(), data, data + count);
        return 0;
    };
    ASSERT_EQ(WriteSealedMessage(write, pieces, pieces_sequence, object.data(), object.size()), 0);
    EXPECT_EQ(written, sealed);
    EXPECT_EQ(writes, (std::vector<size_t>{65536, 65536, 65536, 10, 16}));
    EXPECT_EQ(pieces_sequence, 1u);

    Wire wire{{sealed.begin(), sealed.end()}, {}};
    Bytes message;
    ASSERT_EQ(ReadSealedMessage(wire.Reader(), receive, receive_sequence, 1000, message), 0);
    EXPECT_EQ(message, object);
    EXPECT_EQ(wire.reads, (std::vector<size_t>{8, 65536, 65536, 65536, 18}));

    ASSERT_EQ(SealMessage(whole, whole_sequence, object.data(), object.size(), sealed), 0);
    sealed.back() ^= 1;
    Wire bad{{sealed.begin(), sealed.end()}, {}};
    EXPECT_EQ(ReadSealedMessage(bad.Reader(), receive, receive_sequence, 1000, message), kErrorGenFailure);
    EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](uint8_t b) { return b == 0; }));
}

// Through the counter-mode layer in pieces: one key stream, as if whole.
TEST(MessageFraming, LayeredMessageInPieces) {
    const uint8_t key[32] = {3};
    const uint8_t counter[kAesCounterSize] = {0xFE, 0xFF};
    Bytes object = {0x4A, 0x83, 0x02, 0x00, 0x01};
    object.resize(5 + 0x20001, 0x5A);
    AesCtrContext whole, pieces, receive;
    ASSERT_TRUE(whole.SetKey(key, counter) && pieces.SetKey(key, counter) && receive.SetKey(key, counter));
    Bytes expected(object.size()), written;
    ASSERT_TRUE(whole.Crypt(expected.data(), object.data(), object.size()));
    const WriteAllFn write = [&](const uint8_t* data, size_t count) {
        written.insert(written.end(), data, data + count);
        return 0;
    };
    ASSERT_EQ(WritePlainMessage(write, &pieces, object.data(), object.size()), 0);
    EXPECT_EQ(written, expected);
    Wire wire{{written.begin(), written.end()}, {}};
    Bytes message;
    ASSERT_EQ(ReadPlainMessage(wire.Reader(), &receive, 1000, message), 0);
    EXPECT_EQ(message, object);
    EXPECT_EQ(wire.reads, (std::vector<size_t>{2, 3, 65536, 65536, 1}));
}

}  // namespace
}  // namespace Varnock
