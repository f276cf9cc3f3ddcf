// The secure channel: direct and relayed through a Master, round trips of
// commands and replies, and replies too short to unwrap.
#include <gtest/gtest.h>

#include <array>

#include "tests/token/card_fixture.h"
#include "token/card/secure_channel.h"

namespace TokenTests {
namespace {

// Adds a second token in reader 1 with its own selected connection, so that a test can open the
// channel directly or relay it through that token. The base SetUp has to run first, because it
// makes the service that the reader is added to.
class SecureChannelTest : public CardFixture {
protected:
    void SetUp() override {
        CardFixture::SetUp();
        service->AddReader("Sim Reader 1", &master);
        masterConnection = std::make_unique<Varnock::CardConnection>();
        ASSERT_EQ(masterConnection->ConnectByIndex(1, false), 0);
        ASSERT_EQ(masterConnection->SelectApplet(), 0);
        ConnectAndSelect();
    }
    void TearDown() override {
        masterConnection.reset();
        CardFixture::TearDown();
    }

    // A write and a read of 400 bytes: both directions, chained and fetched.
    void RoundTrip() {
        // 400 bytes do not fit in one short command or reply. The byte values count up from 3 and
        // wrap past 255, so a lost or swapped part would show.
        const std::vector<uint8_t> content = Filled(400, 3);
        ASSERT_EQ(card->PutData(0x5FC50B, content), 0);
        std::vector<uint8_t> back;
        ASSERT_EQ(card->GetData(0x5FC50B, back), 0);
        EXPECT_EQ(back, content);
    }

    Testkit::TokenSimulator master{Id(0x81, 5)};
    std::unique_ptr<Varnock::CardConnection> masterConnection;  // made while the service stands
};

TEST_F(SecureChannelTest, DirectRoundTrip) {
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    EXPECT_EQ(card->channel, Varnock::kChannelDirect);
    token->ClearTrace();
    RoundTrip();
    // Each traced command is either GET RESPONSE (0xC0), which travels bare, or one from which the
    // token unwrapped an inner command.
    for (const Testkit::TraceEntry& entry : token->Trace())
        EXPECT_TRUE(entry.command[1] == 0xC0 || !entry.inner.empty()) << entry.Header();
}

TEST_F(SecureChannelTest, CounterBlockOfEachCommandDiffers) {
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    token->ClearTrace();
    // The same write twice, each small enough for one command, so equal counter blocks could not
    // be put down to differing content.
    ASSERT_EQ(card->PutData(0x5FC50B, {1}), 0);
    ASSERT_EQ(card->PutData(0x5FC50B, {1}), 0);
    const std::vector<Testkit::TraceEntry> trace = token->Trace();
    ASSERT_EQ(trace.size(), 2u);
    // 5 header bytes, 56 and its length, then the encrypted counter block.
    const std::vector<uint8_t> first(trace[0].command.begin() + 7, trace[0].command.begin() + 23);
    const std::vector<uint8_t> second(trace[1].command.begin() + 7, trace[1].command.begin() + 23);
    EXPECT_NE(first, second);
}

TEST_F(SecureChannelTest, TokenThatRequiresTheChannelRefusesPlainCommands) {
    token->RequireChannel(true);
    token->SetDataObject(0x5FC502, {'A'});
    std::vector<uint8_t> content;
    EXPECT_EQ(card->GetData(0x5FC502, content), 3);
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    EXPECT_EQ(card->GetData(0x5FC502, content), 0);
    EXPECT_EQ(content, std::vector<uint8_t>{'A'});
}

TEST_F(SecureChannelTest, OpeningTwiceKeepsTheFirstKey) {
    // Opening again with the same arguments returns 0 and leaves the key alone. Asking for a
    // relayed channel while the direct one is open gives 5.
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    const auto key = card->channelKey;
    EXPECT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    EXPECT_EQ(card->channelKey, key);
    EXPECT_EQ(card->OpenSecureChannel(masterConnection.get(), 3), 5);
}

TEST_F(SecureChannelTest, WrongSetupKeyGivesAChannelTheTokenRefuses) {
    std::array<uint8_t, 32> wrong{};
    // Opening returns 0 even with a key that the token does not share. The mismatch shows only at
    // the first wrapped command, which returns 1 and stores nothing.
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5, wrong.data()), 0);
    EXPECT_EQ(card->PutData(0x5FC50B, Filled(40)), 1);
    std::vector<uint8_t> stored;
    EXPECT_FALSE(token->DataObject(0x5FC50B, stored));
}

TEST_F(SecureChannelTest, RelayedRoundTrip) {
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        {
            // The transaction opens the relayed channel when it is made and closes both channels
            // when it goes out of scope. The inner braces are therefore needed: the checks after
            // them look at the state it leaves behind.
            Varnock::CardTransaction transaction(*card, true, masterConnection.get(), mode);
            EXPECT_EQ(card->channel, Varnock::kChannelRelayed);
            EXPECT_EQ(masterConnection->channel, Varnock::kChannelDirect);
            master.ClearTrace();
            RoundTrip();
            // Every command and reply went through the Master's relay, in its own channel.
            bool relayed = false;
            // One entry is enough to set the flag: an unwrapped command of just five header bytes
            // with instruction 0xEB.
            for (const Testkit::TraceEntry& entry : master.Trace())
                relayed |= entry.inner.size() == 5 && entry.inner[1] == 0xEB;
            EXPECT_TRUE(relayed);
        }
        EXPECT_EQ(card->channel, Varnock::kChannelNone);
        EXPECT_EQ(card->partner, nullptr);
        EXPECT_EQ(masterConnection->channel, Varnock::kChannelNone);
    }
}

TEST_F(SecureChannelTest, SameTokenAsPartnerIsRefused) {
    // A second connection to reader 0 reaches the token that card already uses, so it cannot serve
    // as the relay.
    Varnock::CardConnection again;
    ASSERT_EQ(again.ConnectFromReader(0, false), 0);
    EXPECT_EQ(card->OpenSecureChannel(&again, 3), 5);
    EXPECT_EQ(card->channel, Varnock::kChannelNone);
}

// The least a wrapped reply can hold is the 16-byte counter block and a two-byte status word, 18
// in all. Shorter input keeps its length. A reply of 19 leaves one data byte, with the status word
// unchanged behind it.
TEST_F(SecureChannelTest, ShortWrappedRepliesAreRefused) {
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    struct Case {
        const char* name;
        size_t length;
        int result;
        size_t left;
    } cases[] = {
        {"shorter than the counter block", 15, 1, 15},
        {"counter block without status word", 17, 1, 17},
        {"status word alone", 18, 0, 2},
        {"one byte of data", 19, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(c.length, 0x90);
        size_t length = c.length;
        EXPECT_EQ(card->UnwrapResponse(buffer.data(), &length), c.result);
        EXPECT_EQ(length, c.left);
        if (c.result == 0) {
            EXPECT_EQ(buffer[length - 2], 0x90);
        }
    }
}

TEST_F(SecureChannelTest, WrappedFullBlockFitsTheEnvelope) {
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    std::vector<uint8_t> buffer(Varnock::kApduBufferSize);
    // The result is a single 56 element: 16 bytes of counter block and the 228 of the command make
    // 244, which needs the 81 length form. With the three header bytes that is 247, still within
    // the 255 data bytes of a short command.
    size_t length = 5 + 223;
    ASSERT_EQ(card->WrapCommand(buffer.data(), &length, buffer.size()), 0);
    EXPECT_EQ(length, 247u);
    EXPECT_EQ(buffer[0], 0x56);
}

}  // namespace
}  // namespace TokenTests
