/*
 * Checks the messages of remote management: the digest that proves a pass phrase, the splitting of
 * a fetched request, and the replies to the Master's side and to the token's side. The two sides
 * have different outer tags, 58 and 57, and each decoder refuses the other's.
 */
#include "vault/management/remote_messages.h"

#include <gtest/gtest.h>

#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;

TEST(RemoteMessagesTest, PassPhraseDigestIsSha256OfIdentifierAndText) {
    // Computed independently: SHA-256 of 05 00 00 00 01 followed by "secret".
    const auto digest = Varnock::PassPhraseDigest(Varnock::ParseTokenId("05-00-00-00-01"), "secret");
    EXPECT_EQ(Hex("eb82f6d71ecc5b754e0a4be5d827e4079c5134d86c653c52abcceec731dd99f2"),
              std::vector<uint8_t>(digest.begin(), digest.end()));
}

TEST(RemoteMessagesTest, FetchedRequestSplitsPolicyDataAndIdentifier) {
    struct Case {
        const char* name;
        std::vector<uint8_t> e20;
        std::vector<uint8_t> e23;
        int status;
    };
    // The last six bytes of element 20 are the policy's identifier and whatever precedes them is
    // its data: eight bytes leave two, six leave none, and five are too few. Element 23 must be a
    // whole token identifier of five bytes.
    const Case cases[] = {
        {"data and identifier", Hex("AA BB 03 00 00 00 00 07"), Hex("05 00 00 00 01"), 0},
        {"identifier alone", Hex("03 00 00 00 00 07"), Hex("05 00 00 00 01"), 0},
        {"requester of 4 bytes", Hex("AA 03 00 00 00 00 07"), Hex("05 00 00 01"), 87},
        {"element 20 shorter than an identifier", Hex("03 00 00 00 07"), Hex("05 00 00 00 01"), 87},
    };
    for (const Case& c : cases) {
        Varnock::MasterSideReply reply;
        reply.e20 = c.e20;
        reply.e23 = c.e23;
        Varnock::FetchedRequest fetched;
        ASSERT_EQ(c.status, Varnock::SplitFetchedRequest(reply, fetched)) << c.name;
        if (c.status != 0) continue;
        EXPECT_EQ((Varnock::ItemId{0x03, 0, 0, 0, 0, 0x07}), fetched.policy_id) << c.name;
        EXPECT_EQ(c.e20.size() - 6, fetched.policy_data.size()) << c.name;
        EXPECT_EQ("05-00-00-00-01", Varnock::FormatTokenId(fetched.target)) << c.name;
    }
}

TEST(RemoteMessagesTest, RepliesOfBothSides) {
    Varnock::MasterSideReply master;
    ASSERT_EQ(0, Varnock::DecodeMasterSide(
                     VaultTest::Reply(0x58, {{0x23, Hex("90 00")}, {0x24, Hex("FF FF FF FE")}}), master));
    EXPECT_EQ(Hex("90 00"), master.e23);
    // The four bytes are a signed big-endian number: FF FF FF FE is -2.
    EXPECT_EQ(-2, master.card_result);
    // No element is required on this side; an empty reply decodes as well and card_result reads -2
    // after it.
    ASSERT_EQ(0, Varnock::DecodeMasterSide(VaultTest::Reply(0x58, {}), master));
    EXPECT_EQ(-2, master.card_result);
    EXPECT_EQ(Varnock::kErrorInvalidParameter, Varnock::DecodeMasterSide(VaultTest::Reply(0x57, {}), master));

    Varnock::TokenSideReply token;
    ASSERT_EQ(0,
              Varnock::DecodeTokenSide(VaultTest::Reply(0x57, {{0x20, Hex("00 A4")}, {0x21, "hi"}}), token));
    // Without element 22 the exchange goes on. Its presence ends it, and its value is the final
    // status, where no bytes mean 0, as the next reply shows.
    EXPECT_EQ(Varnock::kRemoteContinue, token.status);
    ASSERT_EQ(0, Varnock::DecodeTokenSide(VaultTest::Reply(0x57, {{0x22, Hex("")}}), token));
    EXPECT_EQ(0, token.status);
    EXPECT_EQ(Varnock::kErrorInvalidParameter, Varnock::DecodeTokenSide(VaultTest::Reply(0x58, {}), token));
}

}  // namespace
