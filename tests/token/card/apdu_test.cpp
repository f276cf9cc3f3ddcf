// Command APDUs on the wire: chaining, GET RESPONSE, the envelope, status
// words and the applet's selection.
#include <gtest/gtest.h>

#include "tests/token/card_fixture.h"
#include "token/card/apdu.h"

namespace TokenTests {
namespace {

using Headers = std::vector<std::string>;

class ApduTest : public CardFixture {};

// A PUT DATA whose command data is exactly `size` bytes long.
std::vector<uint8_t> PutDataCommand(size_t size) {
    // Seven fixed bytes and the two length bytes below make the 9 that is taken off size. For size
    // 300 the content is 291 = 0x0123, written as 01 23. The size must be at least 9, or the
    // subtraction wraps around.
    std::vector<uint8_t> data = {0x5C, 0x03, 0x5F, 0xC5, 0x0B, 0x53, 0x82};
    const size_t content = size - 9;
    data.push_back(static_cast<uint8_t>(content >> 8));
    data.push_back(static_cast<uint8_t>(content));
    std::vector<uint8_t> body = Filled(content);
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

// Class byte 10 marks a block with more to follow, 00 the last one. In plain form 300 bytes go as
// FF + 2D, 255 + 45. In the channel each block must leave room for its wrapping, so the inner
// blocks, shown in brackets, are DF + 4D, 223 + 77. The replies grow too: EF + 5D is 239 + 93 =
// 332, 16 more bytes for each of the two parts.
TEST_F(ApduTest, ChainingAndGetResponseOnTheWire) {
    struct Case {
        const char* name;
        bool channel;
        bool longCommand;  // else a long reply
        Headers expected;
    } cases[] = {
        {"300-byte command", false, true, {"00 C0 00 00 00", "10 DB 3F FF FF", "00 DB 3F FF 2D"}},
        {"300-byte reply", false, false, {"00 CB 3F FF 05", "00 C0 00 00 FF", "00 C0 00 00 2D"}},
        {"300-byte command in the channel", true, true,
         {"00 C0 00 00 10", "10 E9 00 00 F7 [10 DB 3F FF DF]", "00 E9 00 00 64 [00 DB 3F FF 4D]"}},
        {"300-byte reply in the channel", true, false,
         {"00 E9 00 00 1C [00 CB 3F FF 05]", "00 C0 00 00 EF", "00 C0 00 00 5D"}},
    };
    const std::vector<uint8_t> content = Filled(296, 7);  // 53 82 01 28 + 296 = 300 bytes of reply
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ConnectAndSelect();
        token->SetDataObject(0x5FC50B, content);
        if (c.channel) {
            ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
        }
        // Drops the commands of selection and channel opening, so the trace compared below holds
        // just the command under test.
        token->ClearTrace();
        if (c.longCommand) {
            std::vector<uint8_t> data = PutDataCommand(300);
            EXPECT_EQ(card->SendCommand(0xDB, 0x3F, 0xFF, data), 0);
            std::vector<uint8_t> stored;
            ASSERT_TRUE(token->DataObject(0x5FC50B, stored));
            // PutDataCommand(300) carries 9 bytes of tags and lengths, so 291 bytes of content
            // reach the object.
            EXPECT_EQ(stored, Filled(291));
        } else {
            std::vector<uint8_t> data = {0x5C, 0x03, 0x5F, 0xC5, 0x0B};
            // The vector works both ways: it holds the command data going in and the reply coming
            // out.
            EXPECT_EQ(card->SendCommand(0xCB, 0x3F, 0xFF, data), 0);
            ASSERT_EQ(data.size(), 300u);
            // The reply begins with the four bytes 53 82 01 28, where 0x0128 = 296 is the length
            // of the content after them.
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + 4, data.end()), content);
        }
        EXPECT_EQ(token->TraceHeaders(), c.expected);
    }
}

// Pins the limit from both sides: 64 bytes of data go out directly, while 65 are preceded by a GET
// RESPONSE without data.
TEST_F(ApduTest, BareGetResponseOnlyAbove64Bytes) {
    struct Case {
        const char* name;
        size_t size;
        Headers expected;
    } cases[] = {
        {"no data", 0, {"00 D0 01 00 00"}},
        {"64 bytes", 64, {"00 D0 01 00 40"}},
        {"65 bytes", 65, {"00 C0 00 00 00", "00 D0 01 00 41"}},
    };
    ConnectAndSelect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        token->ClearTrace();
        std::vector<uint8_t> data(c.size, 0x33);
        // 9 is the result the StatusWords test pairs with 6D00. The command fails, yet its headers
        // are still traced, which is what matters here.
        EXPECT_EQ(card->SendCommand(0xD0, 0x01, 0x00, data), 9);
        EXPECT_EQ(token->TraceHeaders(), c.expected);
    }
}

TEST_F(ApduTest, FailedChainBlockEndsTheCommand) {
    ConnectAndSelect();
    token->FailCommand(2, 0x6A80);  // after the bare GET RESPONSE, the first block
    std::vector<uint8_t> data = PutDataCommand(600);
    EXPECT_EQ(card->SendCommand(0xDB, 0x3F, 0xFF, data), 5);
    // 600 bytes would take three blocks, 255 + 255 + 90. The trace ends with the refused one, so
    // the rest is not sent, and 6A80 comes back as 5.
    EXPECT_EQ(token->TraceHeaders(), (Headers{"00 C0 00 00 00", "10 DB 3F FF FF"}));
}

TEST_F(ApduTest, FetchStopsAtTheMaximum) {
    ConnectAndSelect();
    token->SetDataObject(0x5FC506, Filled(600));
    std::vector<uint8_t> data = {0x5C, 0x03, 0x5F, 0xC5, 0x06};
    // The object with its header is 604 bytes. The first fetch brings 255, already past the limit
    // of 128, so no second fetch follows. The limit stops further fetching but does not shorten
    // what has arrived, and the caller gets all 255 bytes with result 1.
    EXPECT_EQ(card->SendCommand(0xCB, 0x3F, 0xFF, data, 128), 1);  // ends on 61xx
    EXPECT_EQ(data.size(), 255u);
    EXPECT_EQ(token->TraceHeaders(), (Headers{"00 CB 3F FF 05", "00 C0 00 00 FF"}));
}

// For 63Cx the low digit is the number of tries left, so 63C2 gives 2 and 63CF gives 15, while
// 6300 counts as none left. Words without a row of their own meaning, such as 9001, come out as 1.
TEST(StatusWords, MapToResults) {
    struct Case {
        uint16_t sw;
        int result;
        int retries;  // -1: unchanged
    } cases[] = {
        {0x9000, 0, -1}, {0x63C2, 10, 2}, {0x63C0, 10, 0}, {0x6300, 10, 0}, {0x63CF, 10, 15},
        {0x6982, 3, -1}, {0x6983, 4, -1}, {0x6A80, 5, -1}, {0x6A82, 2, -1}, {0x6A84, 8, -1},
        {0x6A86, 7, -1}, {0x6A88, 6, -1}, {0x6D00, 9, -1}, {0x6100, 1, -1}, {0x6985, 1, -1},
        {0x9001, 1, -1},
    };
    Varnock::CardConnection card;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sw);
        // A value that no case expects as a new count, so a status word that wrongly touches
        // retries shows up.
        card.retries = 9;
        EXPECT_EQ(card.MapStatusWord(c.sw), c.result);
        EXPECT_EQ(card.retries, c.retries < 0 ? 9 : c.retries);
    }
}

// The lowest version accepted here is 96. A version that is too old is refused but still leaves
// version and appletId set; a short or altered reply is refused with both empty.
TEST_F(ApduTest, SelectAcceptedOrRefused) {
    struct Case {
        const char* name;
        int version;
        size_t length;       // reply cut to this length (0: whole)
        int corruptAt;       // a byte of the maker's identification changed (-1: none)
        uint8_t byte3;
        int result;
        bool identitySet;
    } cases[] = {
        {"version 96", 96, 0, -1, 0x01, 0, true},
        {"version 119", 119, 0, -1, 0x01, 0, true},
        {"version 95", 95, 0, -1, 0x01, -2, true},
        {"34 bytes", 114, 34, -1, 0x01, -2, false},
        {"identification at 7", 114, 0, 7, 0x01, -2, false},
        {"identification at 11", 114, 0, 12, 0x01, -2, false},
        {"identification at 13", 114, 0, 13, 0x01, -2, false},
        {"identification at 34", 114, 0, 34, 0x01, -2, false},
        {"2E with 97", 0x97, 0, -1, 0x2E, -2, false},
        {"2E with another version", 0x98, 0, -1, 0x2E, 0, true},
    };
    // One connection serves all the cases, so those expecting no identity also check that
    // SelectApplet clears what an earlier case left.
    ASSERT_EQ(card->ConnectByIndex(0, false), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        token->SetVersion(c.version);
        // Drops the reply set by the previous case, so SelectReply gives the simulator's own
        // answer for the new version and the changes below start from a whole reply.
        token->SetSelectReply({});
        std::vector<uint8_t> reply = token->SelectReply();
        reply[3] = c.byte3;
        if (c.length) reply.resize(c.length);
        if (c.corruptAt >= 0) reply[static_cast<size_t>(c.corruptAt)] ^= 0x01;
        token->SetSelectReply(reply);
        EXPECT_EQ(card->SelectApplet(), c.result);
        EXPECT_EQ(card->version, c.identitySet ? c.version : 0);
        EXPECT_EQ(card->appletId, c.identitySet ? token->AppletId() : Varnock::TokenId{});
    }
}

TEST_F(ApduTest, TransportHookReplacesTheReader) {
    Varnock::CardConnection remote;
    remote.transportHook = Testkit::SimulatorTransportHook;
    remote.hookUser = token.get();
    // No Connect call comes first: with a transport hook in place, selection needs no reader.
    EXPECT_EQ(remote.SelectApplet(), 0);
    EXPECT_EQ(remote.appletId, token->AppletId());
    EXPECT_EQ(service->OpenHandles(), 0);  // nothing went through the service
}

}  // namespace
}  // namespace TokenTests
