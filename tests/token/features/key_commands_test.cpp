// The maker's key instructions against the simulated token, and replies that
// lack what the host needs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/token/card_fixture.h"
#include "testkit/sim_crypto.h"
#include "token/card/card_support.h"
#include "token/features/crypto.h"
#include "token/card/secure_channel.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;

class KeyCommandsTest : public CardFixture {
protected:
    // Headers of the last APDU of each command with the instruction.
    std::vector<std::string> HeadersOf(uint8_t ins) {
        // Class byte 00 marks the last APDU of a command; the earlier parts of a chained command
        // carry the chaining bit in that byte and are passed over. A long command therefore gives
        // one header, with the length of its last part.
        std::vector<std::string> out;
        for (const Testkit::TraceEntry& entry : token->Trace())
            if (entry.command[1] == ins && entry.command[0] == 0x00) out.push_back(entry.Header());
        return out;
    }
};

TEST_F(KeyCommandsTest, RandomInPiecesOf255) {
    ConnectAndSelect();
    // P1 carries the count and is one byte, so 600 bytes take three commands: 255, 255 and 90,
    // which is 5A.
    Bytes random(600);
    ASSERT_EQ(card->GetRandom(random.data(), random.size()), 0);
    EXPECT_EQ(HeadersOf(0xE5), (std::vector<std::string>{"00 E5 FF 00 00", "00 E5 FF 00 00", "00 E5 5A 00 00"}));
}

TEST_F(KeyCommandsTest, CipherRunsOverPiecesOf1920) {
    ConnectAndSelect();
    const std::array<uint8_t, 32> key{1, 2, 3};
    const std::array<uint8_t, 16> iv{9, 8, 7};
    struct Case {
        size_t length;
        // The first command is 1980 bytes long: 4 for the outer header, 34 for the key, 18 for the
        // vector and 1924 for the data with its header. That is seven APDUs of 255 and a last one
        // of 195, the C3 seen here.
        std::vector<std::string> headers;
    } cases[] = {
        {1920, {"00 E8 00 00 C3"}},
        // the second piece: 64 { 82 01 xx } alone, without key or vector
        {1921, {"00 E8 00 00 C3", "00 E8 00 00 05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The trace has to start empty in each round, or the decryption of the round before would
        // add its headers.
        token->ClearTrace();
        const Bytes plain = Filled(c.length);
        Bytes ciphered(c.length), expected(c.length);
        ASSERT_EQ(card->TokenCipher(true, plain.data(), ciphered.data(), c.length, iv.data(), key.data()), 0);
        // The host runs over the whole length in one go. Equal output shows that the token carries
        // its counter on into the second piece: byte 1921 belongs to the block after the first
        // 120, and a restarted counter would spoil it.
        ASSERT_EQ(Varnock::AesCtrCrypt(true, key.data(), iv.data(), plain.data(), expected.data(), c.length), 0);
        EXPECT_EQ(ciphered, expected);
        EXPECT_EQ(HeadersOf(0xE8), c.headers);
        Bytes back(c.length);
        ASSERT_EQ(card->TokenCipher(false, ciphered.data(), back.data(), c.length, iv.data(), key.data()), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST_F(KeyCommandsTest, ExportAndImportMoveANamedKey) {
    Testkit::TokenSimulator other(Id(0x12, 8));
    other.RequireChannelForChanges(false);  // card-layer commands, raw on purpose
    service->AddReader("Sim Reader 1", &other);
    Varnock::CardConnection otherCard;
    ASSERT_EQ(otherCard.ConnectByIndex(1, false), 0);
    ASSERT_EQ(otherCard.SelectApplet(), 0);
    ConnectAndSelect();
    const Varnock::TokenId group = Id(0, 0x30), second = Id(0, 8);
    token->SetNamedKey(group, Bytes(32, 0x5A));
    token->SetNamedKey(second, Bytes(32, 0x6B));

    Bytes blob, secondBlob;
    // The call names one key, but the reply to this form also yields a blob of the key with
    // identifier 0 and 8, so the token must hold both keys beforehand.
    ASSERT_EQ(card->ExportWrappedKey(group, blob, 1, false, &secondBlob), 0);
    // Five bytes of identifier in clear, then 48 of ciphertext: one leading block of 16 and the
    // key of 32.
    ASSERT_EQ(blob.size(), 53u);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 5), Bytes(group.bytes.begin(), group.bytes.end()));
    EXPECT_EQ(Bytes(secondBlob.begin(), secondBlob.begin() + 5), Bytes(second.bytes.begin(), second.bytes.end()));
    // The second token can open the blob because both work with the same set-up key; neither has
    // been given the other's own key.
    ASSERT_EQ(otherCard.ImportWrappedKey(blob, 1), 0);
    Bytes moved;
    ASSERT_TRUE(other.NamedKey(group, moved));
    EXPECT_EQ(moved, Bytes(32, 0x5A));
    // One byte less than a blob is refused with 5.
    EXPECT_EQ(otherCard.ImportWrappedKey(Bytes(52), 1), 5);
    otherCard.Release();
}

TEST_F(KeyCommandsTest, WrapKeyGivesABlobOfTheKey) {
    ConnectAndSelect();
    const Bytes key(32, 0x42);
    uint8_t wrapped[48];
    ASSERT_EQ(card->WrapKey(wrapped, key.data()), 0);
    Varnock::ChannelMaterial material;
    ASSERT_EQ(Varnock::LoadChannelMaterial(material), 0);
    // The wrapped form has no identifier, so all 48 bytes are decrypted. The first 16 are filler
    // and the key follows them.
    Bytes plain = Testkit::SimAesCbc(false, material.setupKey.data(), material.setupIv.data(), Bytes(wrapped, wrapped + 48));
    EXPECT_EQ(Bytes(plain.begin() + 16, plain.end()), key);
}

TEST_F(KeyCommandsTest, TransferKeyGoesPlainIntoAnOpenChannel) {
    Testkit::TokenSimulator master(Id(0x81, 5));
    master.RequireChannelForChanges(false);
    service->AddReader("Sim Reader 1", &master);
    Varnock::CardConnection masterCard;
    ASSERT_EQ(masterCard.ConnectByIndex(1, false), 0);
    ASSERT_EQ(masterCard.SelectApplet(), 0);
    ConnectAndSelect();
    // The Master learns this token's channel key, as a relayed opening does.
    Bytes blob;
    // The export and import come before the channel is opened: the Master needs this key to build
    // an envelope that the token accepts within that channel.
    ASSERT_EQ(card->ExportWrappedKey(Varnock::ChannelKeyIdentifier(3), blob, 2, true), 0);
    ASSERT_EQ(masterCard.ImportWrappedKey(blob, 2), 0);
    ASSERT_EQ(card->OpenSecureChannel(nullptr, 5), 0);
    const Varnock::TokenId group = Id(0, 0x31);
    master.SetNamedKey(group, Bytes(32, 0x77));
    // From here the trace holds what the transfer alone sends to the receiving token, so exactly
    // two entries can be asked for.
    token->ClearTrace();

    ASSERT_EQ(masterCard.TransferKey(*card, group, 9, true), 0);
    Bytes received;
    ASSERT_TRUE(token->NamedKey(group, received));
    EXPECT_EQ(received, Bytes(32, 0x77));
    // The transfer must leave the receiver's channel open and in the same mode, although the
    // Master made the envelope.
    EXPECT_EQ(card->channel, Varnock::kChannelDirect);
    // A bare GET RESPONSE, then the envelope as the Master made it, not wrapped again.
    const std::vector<Testkit::TraceEntry> trace = token->Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[1].Header().substr(0, 11), "00 E9 00 00");
    // The 9 passed to TransferKey arrives as P2. The length 2B is 43: 2 for the outer header, 7
    // for the identifier and 34 for the key, each with its own header.
    EXPECT_EQ(trace[1].inner, (Bytes{0x00, 0xE6, 0x01, 0x09, 0x2B}));  // 62 { 80 id, 84 key }
    masterCard.Release();
}

// A card that answers every command with one scripted reply.
struct ScriptedCard {
    Bytes reply;
    // The command is ignored, so a follow-up command gets the same reply too. Returning 0 reports
    // a working transport, which leaves the reply's content as the cause of a failure.
    static int32_t Hook(void* user, uint8_t*, uint32_t, uint8_t* out, uint32_t* outLength) {
        const Bytes& r = static_cast<ScriptedCard*>(user)->reply;
        std::memcpy(out, r.data(), r.size());
        *outLength = static_cast<uint32_t>(r.size());
        return 0;
    }
};

TEST(KeyCommandReplies, MissingOrShortElementsGiveOne) {
    // Status 90 00 means success, so the command's own check of the elements has to find what is
    // missing.
    auto withSw = [](Bytes body) {
        body.push_back(0x90);
        body.push_back(0x00);
        return body;
    };
    // Element 81 holds 0x2F, or 47 bytes, one fewer than a wrapped key needs, while both length
    // bytes agree with the data. The reply is well formed and fails on the size alone.
    Bytes short81 = {0x62, 0x31, 0x81, 0x2F};
    short81.resize(4 + 47, 0x11);
    Bytes short83 = {0x64, 0x04, 0x83, 0x02, 0xAA, 0xBB};
    Bytes wrong54 = {0x54, 0x02, 0x01, 0x02};
    struct Case {
        const char* name;
        Bytes reply;
        int (*run)(Varnock::CardConnection&);
    } cases[] = {
        {"export with 47 bytes", withSw(short81),
         [](Varnock::CardConnection& c) {
             Bytes blob;
             return c.ExportWrappedKey(Id(0, 7), blob, 2, true);
         }},
        {"cipher reply shorter than the input", withSw(short83),
         [](Varnock::CardConnection& c) {
             uint8_t in[3] = {1, 2, 3}, out[3];
             return c.TokenCipher(true, in, out, 3);
         }},
        {"random of another length", withSw(wrong54),
         [](Varnock::CardConnection& c) {
             uint8_t out[3];
             return c.GetRandom(out, 3);
         }},
        {"transfer without 58", withSw({0x57, 0x00}),
         [](Varnock::CardConnection& c) { return c.TransferKey(c, Id(0, 7), 0, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the card, which keeps a pointer to it, so it is destroyed after the
        // card.
        ScriptedCard scripted{c.reply};
        Varnock::CardConnection card;
        card.transportHook = ScriptedCard::Hook;
        card.hookUser = &scripted;
        EXPECT_EQ(c.run(card), 1);
    }
}

}  // namespace
}  // namespace TokenTests
