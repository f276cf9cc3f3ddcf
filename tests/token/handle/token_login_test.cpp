/*
 * Exercises the login and vault-key calls of the token handle against simulated tokens and a
 * simulated login server. In a login round the server issues a challenge, the token answers it,
 * the server returns a proof, and checking that proof yields the two session keys; the calls have
 * to come in that order. The vault tests create a key record with one token, encrypt with it, and
 * rewrap it so that a token holding a shared group key can open the data. Token traces show which
 * refusals are made before anything is sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/token/handle_fixture.h"
#include "testkit/sim_crypto.h"
#include "testkit/sim_login_server.h"
#include "token/features/login_records.h"
#include "token/handle/token_handle.h"

namespace {

using Testkit::SimLoginServer;
using Varnock::ParseTokenId;
using Varnock::TokenId;
using Varnock::VaultKeyRecord;

class TokenLoginTest : public TokenTests::HandleFixture {
protected:
    // Plugs in a token, personalizes it, selects it and verifies its PIN. It uses EXPECT because
    // ASSERT needs a function returning void, so after a failure here the test still runs on.
    Testkit::TokenSimulator& Unlocked(Varnock::Token& handle, const char* id) {
        Testkit::TokenSimulator& token = Plug(id);
        Personalize(token, "Ann");
        EXPECT_EQ(0, handle.SelectById(ParseTokenId(id)));
        EXPECT_EQ(0, handle.VerifyPin("1234"));
        return token;
    }
};

TEST_F(TokenLoginTest, LoginRoundGivesBothSidesTheSameKeys) {
    Unlocked(Handle(), "12-00-00-00-07");
    SimLoginServer server;
    const SimLoginServer::Block challenge = server.Challenge(ParseTokenId("00-00-00-00-08"));
    uint8_t answer[Varnock::kLoginBlockSize];
    std::vector<uint8_t> block(16, 0x5A);
    // AnswerServerChallenge encrypts the block in place, so the plain bytes are kept for computing
    // the expected result.
    const std::vector<uint8_t> plainBlock = block;
    ASSERT_EQ(0, Handle().AnswerServerChallenge(challenge.data(), answer, block.data()));

    SimLoginServer::Block proof;
    ASSERT_TRUE(server.Answer(answer, proof)) << "the server accepts the token's answer";
    // The block is 16 bytes, a single AES block, so plain ECB under the second session key gives
    // the expected value.
    EXPECT_EQ(SimLoginServer::Ecb(server.SecondSessionKey(), plainBlock), block)
        << "block under the second key";

    // The second key comes before the first in the argument list; swapping the buffers would fail
    // both comparisons below.
    uint8_t second[32], first[32];
    ASSERT_EQ(0, Handle().VerifyServerProof(proof.data(), second, first));
    EXPECT_EQ(server.SecondSessionKey(), std::vector<uint8_t>(second, second + 32));
    EXPECT_EQ(server.FirstSessionKey(), std::vector<uint8_t>(first, first + 32));
    // The successful check used up the pending round, so the same proof now gives 14, the code a
    // wrong proof also gives.
    EXPECT_EQ(14, Handle().VerifyServerProof(proof.data())) << "a proof counts once";
}

TEST_F(TokenLoginTest, ProofsThatFail) {
    Testkit::TokenSimulator& token = Unlocked(Handle(), "12-00-00-00-07");
    SimLoginServer::Block proof{};
    // Selecting and verifying the PIN already left commands in the trace. Clearing it makes an
    // empty trace mean that this call sent nothing.
    token.ClearTrace();
    EXPECT_EQ(5, Handle().VerifyServerProof(proof.data())) << "no challenge answered on this handle";
    EXPECT_TRUE(token.Trace().empty());

    SimLoginServer server;
    const SimLoginServer::Block challenge = server.Challenge(ParseTokenId("00-00-00-00-08"));
    uint8_t answer[Varnock::kLoginBlockSize];
    ASSERT_EQ(0, Handle().AnswerServerChallenge(challenge.data(), answer));
    ASSERT_TRUE(server.Answer(answer, proof));
    // One flipped bit in an otherwise accepted proof is enough for 14, while a proof without a
    // preceding challenge gave 5.
    proof[10] ^= 1;
    EXPECT_EQ(14, Handle().VerifyServerProof(proof.data()));
}

TEST_F(TokenLoginTest, RegistrationDataAndRandomBytes) {
    // Registration data carries a blob of the deployment's key 00-00-00-00-08 too.
    Unlocked(Handle(), "12-00-00-00-07")
        .SetNamedKey(ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
    uint8_t data[Varnock::kLoginBlockSize];
    ASSERT_EQ(0, Handle().GetVaultRegistrationData(data));
    EXPECT_EQ(0x64, data[0]);
    std::vector<uint8_t> random;
    // 300 bytes is more than the 256 a short response APDU can carry, so the size check covers a
    // request larger than one such reply.
    ASSERT_EQ(0, Handle().GetRandomBytes(random, 300));
    EXPECT_EQ(300u, random.size());

    // A second handle with a Server Token selected. Passing it a group identifier is refused with
    // 4.
    Varnock::Token server;
    Testkit::TokenSimulator& serverToken = Plug("80-00-00-00-04");
    Personalize(serverToken, "Room");
    ASSERT_EQ(0, server.SelectById(ParseTokenId("80-00-00-00-04")));
    const TokenId group = ParseTokenId("00-00-00-01-00");
    EXPECT_EQ(4, server.GetVaultRegistrationData(data, &group));
}

TEST_F(TokenLoginTest, VaultKeyRecordCreateRewrapOpen) {
    const TokenId group = ParseTokenId("00-00-00-01-00");
    // Both tokens get the same group key. That shared key is what lets the member open the record
    // once it is wrapped for the group.
    const std::vector<uint8_t> groupKey(32, 0x47);
    Testkit::TokenSimulator& owner = Unlocked(Handle(), "12-00-00-00-07");
    owner.SetNamedKey(group, groupKey);
    Varnock::Token memberHandle;
    Testkit::TokenSimulator& member = Unlocked(memberHandle, "12-00-00-00-08");
    member.SetNamedKey(group, groupKey);

    VaultKeyRecord record{};
    ASSERT_EQ(0, Handle().CreateVaultKeyRecord(record));
    EXPECT_EQ(Varnock::kVaultKeyRecordMagic, Varnock::VaultKeyRecordMagic(record));
    // The vault key takes 32 bytes, 4 to 35, directly after the four magic bytes.
    const std::vector<uint8_t> vaultKey(record.begin() + 4, record.begin() + 36);
    const std::vector<uint8_t> iv(16, 0x01);
    const std::string text = "vault item contents";
    std::vector<uint8_t> sealed(text.size());
    ASSERT_EQ(0, Handle().VaultCipher(record, true, reinterpret_cast<const uint8_t*>(text.data()),
                                      sealed.data(), text.size(), iv.data(), vaultKey.data()));
    std::vector<uint8_t> expected(text.begin(), text.end());
    // Computes the same encryption apart from the handle, in place. The text has 19 bytes, so the
    // partial second block is covered as well.
    Testkit::SimAesCtr(vaultKey.data(), iv.data(), expected.data(), expected.size());
    EXPECT_EQ(expected, sealed) << "counter mode under the vault's key";

    std::vector<uint8_t> opened(text.size());
    // The member passes the right key and counter block and is still refused with 6: the record
    // decides who may use it.
    EXPECT_EQ(6, memberHandle.VaultCipher(record, false, sealed.data(), opened.data(), opened.size(),
                                          iv.data(), vaultKey.data()))
        << "not a member of the record yet";

    VaultKeyRecord rewrapped{};
    ASSERT_EQ(0, Handle().RewrapVaultKeyRecord(record, rewrapped, {group}, false));
    EXPECT_EQ(0, std::memcmp(record.data(), rewrapped.data(), Varnock::kRecordGroupBlobs)) << "header kept";
    std::vector<TokenId> ids;
    TokenId ownerId;
    // The list holds the groups, and the owner's identifier comes back through the separate
    // pointer.
    ASSERT_EQ(0, Varnock::ListVaultKeyRecordIds(rewrapped, ids, &ownerId));
    EXPECT_EQ(std::vector<TokenId>{group}, ids);
    EXPECT_EQ(ParseTokenId("12-00-00-00-07"), ownerId);
    // The data sealed under the old record opens with the rewrapped one, because rewrapping leaves
    // the vault key unchanged and the contents need no new encryption.
    ASSERT_EQ(0, memberHandle.VaultCipher(rewrapped, false, sealed.data(), opened.data(), opened.size(),
                                          iv.data(), vaultKey.data()));
    EXPECT_EQ(text, std::string(opened.begin(), opened.end())) << "a group member opens it";
}

// Shows where the magic is checked. A difference in the lowest byte passes the handle and is
// refused by the token with 6; a difference in the highest byte gives 17 and nothing is sent.
TEST_F(TokenLoginTest, RecordMagic) {
    Testkit::TokenSimulator& token = Unlocked(Handle(), "12-00-00-00-07");
    VaultKeyRecord record{};
    ASSERT_EQ(0, Handle().CreateVaultKeyRecord(record));
    uint8_t data[16] = {}, out[16];
    struct Case {
        const char* name;
        uint8_t lowByte, highByte;
        int result;
        bool sent;
    };
    const Case cases[] = {
        {"lowest byte differs: the token refuses", 0x03, 0x00, 6, true},
        {"another byte differs: not a record", 0x02, 0x01, 17, false},
    };
    for (const Case& c : cases) {
        // Each row changes a fresh copy, so the rows do not build on each other. Index 0 is the
        // lowest byte and index 3 the highest.
        VaultKeyRecord changed = record;
        changed[0] = c.lowByte;
        changed[3] = c.highByte;
        token.ClearTrace();
        EXPECT_EQ(c.result, Handle().VaultCipher(changed, true, data, out, 16)) << c.name;
        EXPECT_EQ(c.sent, !token.Trace().empty()) << c.name;
    }
}

// Listing reads the 32 group places in order and stops at the first null identifier. A full record
// has no null to stop at, so the count of 32 has to end it.
TEST(VaultKeyRecordIdsTest, ListsGroupsUpToTheFirstNull) {
    struct Case {
        const char* name;
        size_t groups;
        bool nullAfter;
        size_t listed;
    };
    const Case cases[] = {{"three then null", 3, true, 3}, {"all 32", 32, false, 32}, {"none", 0, true, 0}};
    for (const Case& c : cases) {
        VaultKeyRecord record{};
        Varnock::InitVaultKeyRecord(record);
        record[36] = 0x12;
        for (size_t i = 0; i < 32; ++i) {
            uint8_t* blob = record.data() + Varnock::RecordGroupBlob(i);
            if (i < c.groups) {
                // Byte 4 is the last of the five identifier bytes. Adding 1 keeps the first group,
                // at i = 0, from being the null identifier that ends the list.
                blob[4] = static_cast<uint8_t>(i + 1);
            } else if (!c.nullAfter) {
                blob[4] = 0x77;
            }
        }
        // Starts with one entry in the list, so a call that appended instead of replacing would
        // count one too many, for example 4 instead of 3.
        std::vector<TokenId> ids{TokenId{}};
        ASSERT_EQ(0, Varnock::ListVaultKeyRecordIds(record, ids)) << c.name;
        EXPECT_EQ(c.listed, ids.size()) << c.name;
    }
    // A zeroed record lacks the magic and gives 17. The list is emptied in that case too, so a
    // caller does not keep old entries.
    VaultKeyRecord notARecord{};
    std::vector<TokenId> ids{TokenId{}};
    EXPECT_EQ(17, Varnock::ListVaultKeyRecordIds(notARecord, ids));
    EXPECT_TRUE(ids.empty());
}

}  // namespace
