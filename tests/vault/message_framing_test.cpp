/*
 * Checks how a message's header is parsed and how whole messages are read, plain and sealed. The
 * header test calls the parser directly; the reading tests fill a Wire, hand its reader to the
 * function under test and compare the result, the message and the size of each read. The sizes
 * matter because a read that asks for too much would take bytes of the next message or wait for
 * them.
 */
#include "vault/message_framing.h"

#include <gtest/gtest.h>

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
        // Bytes of the tag and the length together, so 44 81 80 gives 3. The value's own bytes
        // need not be present: 40 10 parses although nothing follows.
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
        // The reader keeps a pointer to this Wire, which must outlive it. The size is recorded
        // before the check, so a failed read is listed too, and a queue that is too short gives up
        // none of its bytes.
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
        // The long forms here cost a second read of three bytes. 40 81 01 05 is only four bytes
        // long, but five have been read by then, so it is refused.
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
    // The first eight bytes are enough to learn the length from the header 41 00: 2 + 16 bytes of
    // tag make 18, which leaves 10 to read.
    EXPECT_EQ(wire.reads, (std::vector<size_t>{8, 10}));
    EXPECT_EQ(receive_sequence, 1u);

    // A tampered tag is a cipher failure.
    ASSERT_EQ(SealMessage(send, send_sequence, object.data(), object.size(), sealed), 0);
    // Both sequence numbers stand at 1 here, so the flipped bit alone makes the read fail.
    sealed.back() ^= 1;
    Wire bad{{sealed.begin(), sealed.end()}, {}};
    EXPECT_EQ(ReadSealedMessage(bad.Reader(), receive, receive_sequence, 1000, message), kErrorGenFailure);
}

}  // namespace
}  // namespace Varnock
