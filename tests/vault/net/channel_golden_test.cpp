// The channel's key derivation, one sealed message and the key agreement,
// against vectors computed independently (tests/vault/golden/make_vectors.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vault/golden/channel_vectors.inc"
#include "platform/settings.h"
#include "testkit/server_agreement.h"
#include "testkit/test_deployment.h"
#include "vault/net/message_framing.h"
#include "vault/net/own_channel.h"
#include "vault/vault_settings.h"

namespace Varnock {
namespace {

using Bytes = std::vector<uint8_t>;

// Ties the test deployment to the vectors: if either side's keys change alone, this fails and
// names the key that differs. The deployment has to be loaded before the keys are read.
TEST(ChannelGolden, TestDeploymentHoldsTheVectorsKeys) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    Platform::SecureBytes channel_key, server_key;
    ASSERT_EQ(ReadChannelKey(channel_key), 0);
    ASSERT_EQ(ReadServerPublicKey(server_key), 0);
    EXPECT_EQ(Bytes(channel_key.begin(), channel_key.end()), kGoldenChannelKey);
    EXPECT_EQ(Bytes(server_key.begin(), server_key.end()), kGoldenServerPublicExport);
    EXPECT_EQ(Testkit::TestServerPrivateKey(), kGoldenServerPrivateExport);
}

TEST(ChannelGolden, DirectionKeys) {
    Bytes key(32);
    // The channel key is the same for both directions; only the random value differs. The client's
    // random gives the key it sends with, the server's random the key it receives with.
    ASSERT_EQ(DeriveChannelKey(kGoldenChannelKey.data(), kGoldenClientRandom.data(), key.data()), 0);
    EXPECT_EQ(key, kGoldenClientSendKey);
    ASSERT_EQ(DeriveChannelKey(kGoldenChannelKey.data(), kGoldenServerRandom.data(), key.data()), 0);
    EXPECT_EQ(key, kGoldenClientReceiveKey);
}

TEST(ChannelGolden, SealedMessageBothWays) {
    AesGcmContext send;
    ASSERT_TRUE(send.SetKey(kGoldenClientSendKey.data(), GcmDirection::Send));
    uint64_t sequence = kGoldenSequence;
    Bytes wire;
    ASSERT_EQ(SealMessage(send, sequence, kGoldenHello.data(), kGoldenHello.size(), wire), 0);
    EXPECT_EQ(sequence, kGoldenSequence + 1);
    // On the wire the tag follows the ciphertext directly.
    Bytes expected = kGoldenHelloSealed;
    expected.insert(expected.end(), kGoldenHelloTag.begin(), kGoldenHelloTag.end());
    EXPECT_EQ(wire, expected);

    AesGcmContext receive;
    // This context plays the server, so it opens the message with the key the client sends with.
    ASSERT_TRUE(receive.SetKey(kGoldenClientSendKey.data(), GcmDirection::Receive));
    size_t offset = 0;
    // Returns 0 only when all the bytes asked for were copied. Too few left gives a nonzero result
    // and leaves offset alone.
    ReadExactFn read = [&](uint8_t* into, size_t count, int) {
        if (offset + count > expected.size()) return 2250;
        std::copy_n(expected.begin() + static_cast<long>(offset), count, into);
        offset += count;
        return 0;
    };
    // Needs its own counter: sequence has already moved on by one, and a message opened under the
    // wrong number fails its tag check.
    uint64_t receive_sequence = kGoldenSequence;
    Bytes message;
    ASSERT_EQ(ReadSealedMessage(read, receive, receive_sequence, 1000, message), 0);
    EXPECT_EQ(message, kGoldenHello);
}

TEST(ChannelGolden, KeyAgreement) {
    uint8_t secret[48];
    ASSERT_TRUE(Testkit::ServerSharedSecret(kGoldenClientPublicExport.data(),
                                            kGoldenClientPublicExport.size(), secret));
    EXPECT_EQ(Bytes(secret, secret + 48), kGoldenSharedSecret);
    Bytes receive(32), send(32);
    // Starts from the golden secret, not the one computed above, so the derivation is checked even
    // if the agreement fails its comparison. The receive key comes before the send key; both are
    // plain byte pointers, so the compiler would not notice a swap.
    ASSERT_EQ(DeriveAgreementKeys(kGoldenSharedSecret.data(), receive.data(), send.data()), 0);
    EXPECT_EQ(receive, kGoldenAgreedClientReceiveKey);
    EXPECT_EQ(send, kGoldenAgreedClientSendKey);
}

}  // namespace
}  // namespace Varnock
