/*
 * Checks the fixed forms of login messages and vault key records, the choice of credential
 * references and the rules for an operation's security level, all without a token. Messages are
 * built from fill bytes that differ by field, so a value read from the wrong place shows at once.
 * Offsets and lengths are compared as numbers because other tokens and the server read the same
 * bytes. The time is passed in, which keeps the deadline cases repeatable.
 */
#include "token/features/login_records.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/hex.h"
#include "token/features/credential_references.h"
#include "token/master/operation_request.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;

// Builds 61 { 01 blob, 02, 03 } with lengths chosen by the caller. Each part must stay below 128
// bytes for its one-byte length.
Bytes Challenge(size_t blob, size_t v02, size_t v03) {
    Bytes content;
    auto add = [&](uint8_t tag, size_t n, uint8_t fill) {
        content.push_back(tag);
        content.push_back(static_cast<uint8_t>(n));
        content.insert(content.end(), n, fill);
    };
    add(0x01, blob, 0xB1);
    add(0x02, v02, 0x02);
    add(0x03, v03, 0x03);
    // The long form 81 is used even for short content: 53 + 32 + 32 and three headers make 123,
    // which would fit in one byte. The parser has to accept both forms.
    Bytes out{0x61, 0x81, static_cast<uint8_t>(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

TEST(LoginMessagesTest, ParsesChallengeWithinItsSize) {
    Varnock::LoginChallenge c;
    ASSERT_TRUE(Varnock::ParseLoginChallenge(Challenge(53, 32, 32), c));
    EXPECT_EQ(c.blob.size(), 53u);
    EXPECT_EQ(c.value02, Bytes(32, 0x02));
    EXPECT_EQ(c.value03, Bytes(32, 0x03));

    Bytes tooLong = Challenge(53, 32, 32);
    // The challenge in front stays well formed and zeros fill the rest, so the total length is
    // what gets it refused.
    tooLong.resize(257, 0);
    EXPECT_FALSE(Varnock::ParseLoginChallenge(tooLong, c)) << "257 bytes";
    EXPECT_FALSE(Varnock::ParseLoginChallenge({}, c)) << "empty";
    EXPECT_FALSE(Varnock::ParseLoginChallenge(Hex("62 03 01 01 00"), c)) << "not 61";
}

TEST(LoginMessagesTest, EncodesAnswerAndRegistrationAndChecksProof) {
    uint8_t client[32], token[32], wrapped[48];
    std::fill(client, client + 32, 0xC1);
    std::fill(token, token + 32, 0x70);
    std::fill(wrapped, wrapped + 48, 0x33);
    const Bytes answer = Varnock::EncodeLoginAnswer(client, token, wrapped);
    // The three elements start at 2, 36 and 70. The content is 118 bytes, the 76 in the header,
    // and is short enough for a one-byte length.
    ASSERT_EQ(answer.size(), 2u + 34 + 34 + 50);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), Hex("62 76 04 20"));
    EXPECT_EQ(answer[36], 0x05);
    EXPECT_EQ(Bytes(answer.begin() + 70, answer.begin() + 72), Hex("06 30"));

    const Bytes a(53, 0xA0), b(53, 0xB0);
    const Bytes registration = Varnock::EncodeVaultRegistrationData(a, b, wrapped);
    // Here the content is 55 + 55 + 50 = 160 bytes, more than the 127 a single length byte can
    // express, so the header becomes 64 81 A0.
    EXPECT_EQ(registration.size(), 3u + 55 + 55 + 50) << "64 with a two-byte length";
    EXPECT_EQ(Bytes(registration.begin(), registration.begin() + 5), Hex("64 81 A0 08 35"));

    uint8_t proof[32];
    std::fill(proof, proof + 32, 0x9F);
    Bytes message = Hex("63 22 07 20");
    message.insert(message.end(), proof, proof + 32);
    EXPECT_TRUE(Varnock::ProofMatches(message, proof));
    // The change is in the last byte, so a comparison that stops early would miss it.
    message.back() ^= 1;
    EXPECT_FALSE(Varnock::ProofMatches(message, proof));
    // The one byte sent equals the first byte of the proof; a matching beginning must not be
    // enough.
    EXPECT_FALSE(Varnock::ProofMatches(Hex("63 03 07 01 9F"), proof)) << "short proof";
}

TEST(VaultKeyRecordTest, LayoutAndMagic) {
    Varnock::VaultKeyRecord record;
    // Filled with EE first, so the check for 2276 zeros shows that the initialisation clears
    // everything behind the magic.
    record.fill(0xEE);
    Varnock::InitVaultKeyRecord(record);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 4), Hex("02 A0 88 00"));
    EXPECT_EQ(Varnock::VaultKeyRecordMagic(record), Varnock::kVaultKeyRecordMagic);
    EXPECT_EQ(Bytes(record.begin() + 4, record.end()), Bytes(2276, 0));
    EXPECT_EQ(record.size(), 2280u);
    EXPECT_EQ(Varnock::RecordGroupBlob(31), 1838u) << "last group blob";
    // 195 + 32 * 53 = 1891, the first byte after the last slot.
    EXPECT_EQ(Varnock::RecordGroupBlob(32), 1891u) << "end of the group blobs";
}

TEST(CredentialReferencesTest, MoveWithVersion112) {
    struct Case {
        int version;
        uint8_t answers[3];
        uint8_t offline;
    };
    // From version 112 on each reference is higher by 0x20: 0x82 becomes 0xA2 and 0x85 becomes
    // 0xA5. Version 111 is the last with the old values.
    const Case cases[] = {{111, {0x82, 0x83, 0x84}, 0x85}, {112, {0xA2, 0xA3, 0xA4}, 0xA5}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Varnock::AnswerReference(i + 1, c.version), c.answers[i]) << c.version;
        EXPECT_EQ(Varnock::OfflineReference(c.version), c.offline) << c.version;
    }
}

TEST(CredentialReferencesTest, OfflineCounterBlockBelongsToItsToken) {
    const Varnock::TokenId a{{0x01, 0, 0, 0, 0x05}}, b{{0x01, 0, 0, 0, 0x06}};
    Varnock::OfflineCounterBlock plain;
    plain.fill(0x5A);
    // The count takes four bytes with the lowest first, and the five bytes of the identifier
    // follow. The tenth byte keeps its fill, so it is not overwritten.
    Varnock::PutOfflineCount(plain, 5, a);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 10), Hex("05000000 0100000005 5A"));
    EXPECT_EQ(Varnock::OfflineCountOf(plain, a), 5);
    // Another token's block gives -1 and not 0, so it cannot be taken for a count that has run
    // out.
    EXPECT_EQ(Varnock::OfflineCountOf(plain, b), -1);
}

TEST(OperationRequestTest, DefaultsAndLevelRules) {
    Varnock::TokenOperationRequest r;
    EXPECT_EQ(r.type, Varnock::kOperationModify);
    EXPECT_EQ(r.securityLevel, 1);
    EXPECT_EQ(r.finalFlashMode, 0);
    EXPECT_EQ(Varnock::TokenIdToBytes(r.sourceId), Bytes(5, 0));

    struct Case {
        const char* name;
        uint8_t level;
        int64_t deadline;
        uint8_t levelAfter;
        int64_t deadlineAfter;
        int32_t usesAfter;
    };
    const std::time_t now = 1800000000;
    const Case cases[] = {
        {"offline with past deadline becomes online approval", 0x11, now - 1, 0x09, 0, 0},
        {"deadline equal to now is not later", 0x11, now, 0x09, 0, 0},
        {"future deadline kept", 0x11, now + 1, 0x11, now + 1, 7},
        {"no offline bit: untouched", 0x09, 0, 0x09, 0, 7},
    };
    for (const Case& c : cases) {
        Varnock::TokenOperationRequest q;
        q.securityLevel = c.level;
        q.offlineDeadline = c.deadline;
        // A value other than zero, so the cases can tell whether the uses were cleared.
        q.maxOfflineUses = 7;
        // The offline bit 0x10 needs a deadline later than now. Otherwise it is exchanged for
        // 0x08, so 0x11 becomes 0x09, and deadline and uses drop to 0. A level without the bit
        // keeps its uses even with deadline 0.
        Varnock::ApplyOfflineRule(q, now);
        EXPECT_EQ(q.securityLevel, c.levelAfter) << c.name;
        EXPECT_EQ(q.offlineDeadline, c.deadlineAfter) << c.name;
        EXPECT_EQ(q.maxOfflineUses, c.usesAfter) << c.name;
    }

    // Bits 0x08 and 0x10 come from the level, while 0x01 is kept from the flags: 0x18 with level
    // 0x01 gives 0, as the level's own 0x01 is not carried over. Bit 0x10 is the exception that
    // sets 0x01 as well.
    EXPECT_EQ(Varnock::GroupFlagsForLevel(0x01, 0x09), 0x09);
    EXPECT_EQ(Varnock::GroupFlagsForLevel(0x18, 0x01), 0x00) << "the level's bits replace the flag's";
    EXPECT_EQ(Varnock::GroupFlagsForLevel(0x00, 0x10), 0x11) << "offline use brings the PIN";
}

}  // namespace
