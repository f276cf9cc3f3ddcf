#include "vault/items/key_messages.h"

#include <gtest/gtest.h>

#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;
using Varnock::MemberEntryBytes;
using Varnock::ParseTokenId;

MemberEntryBytes M(const char* id, uint8_t privilege) {
    return {ParseTokenId(id), privilege};
}

TEST(KeyMessagesTest, ServerKeptListsNeverListOrdinaryTokens) {
    const std::vector<MemberEntryBytes> members = {
        M("05-00-00-00-07", 3), M("81-00-00-10-01", 2), M("05-00-00-00-03", 3), M("81-00-00-10-02", 0),
        M("00-00-00-00-09", 1), M("05-00-00-00-04", 2), M("81-00-00-10-00", 3),
    };
    std::vector<MemberEntryBytes> list;
    Varnock::TokenId owner;
    Varnock::ServerHeldAccessList(members, list, &owner);
    EXPECT_EQ((std::vector<MemberEntryBytes>{M("81-00-00-10-01", 2), M("00-00-00-00-09", 1)}), list);
    EXPECT_EQ("05-00-00-00-03", Varnock::FormatTokenId(owner));  // the smallest manager

    Varnock::ServerHeldAccessList({M("05-00-00-00-07", 2)}, list, &owner);
    EXPECT_EQ("00-00-00-00-00", Varnock::FormatTokenId(owner));
}

TEST(KeyMessagesTest, RecordGroupsTakeTheirEntrysPrivilege) {
    const std::vector<Varnock::TokenId> groups = {
        ParseTokenId("81-00-00-10-01"), ParseTokenId("81-00-00-10-02"), ParseTokenId("81-00-00-10-03")};
    std::vector<MemberEntryBytes> list;
    Varnock::RecordAccessList(groups, {M("81-00-00-10-02", 0), M("81-00-00-10-03", 1)}, list);
    EXPECT_EQ((std::vector<MemberEntryBytes>{M("81-00-00-10-01", 2), M("81-00-00-10-03", 1)}), list);
}

TEST(KeyMessagesTest, EntriesSentWithANewList) {
    const auto owner = ParseTokenId("05-00-00-00-01");
    const std::vector<MemberEntryBytes> entries = {M("81-00-00-10-02", 1), M("81-00-00-10-03", 0),
                                                   M("00-00-00-00-09", 2)};
    EXPECT_EQ((std::vector<MemberEntryBytes>{M("05-00-00-00-01", 3), M("81-00-00-10-02", 1),
                                             M("00-00-00-00-09", 2)}),
              Varnock::AccessListToSend(owner, entries, false));
    EXPECT_EQ((std::vector<MemberEntryBytes>{
                  M("05-00-00-00-01", 3), M("81-00-00-10-02", 1), M("00-00-00-00-09", 2), {}}),
              Varnock::AccessListToSend(owner, entries, true));
}

TEST(KeyMessagesTest, ReadKeysReply) {
    const auto reply = VaultTest::Reply(0x45, {
                                                  {0x20, VaultTest::Int(0x1122334455667788ULL)},
                                                  {0x21, std::vector<uint8_t>(3000, 0xAB)},
                                                  {0x22, Hex("81 00 00 10 01 02")},
                                                  {0x22, Hex("81 00 00 10 01")},
                                                  {0x23, VaultTest::Int(1)},
                                              });
    Varnock::VaultKeys keys;
    ASSERT_EQ(0, Varnock::DecodeGetVaultKeys(reply, Varnock::kVaultKeyRecordSize, keys));
    EXPECT_EQ(0x1122334455667788ULL, keys.stored_id);
    EXPECT_EQ(Varnock::kVaultKeyRecordSize, keys.record.size());
    EXPECT_EQ((std::vector<MemberEntryBytes>{M("81-00-00-10-01", 2)}), keys.members);
    EXPECT_EQ(1, keys.key_mode);
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::DecodeGetVaultKeys(VaultTest::Reply(0x46, {}), 2280, keys));
}

TEST(KeyMessagesTest, RecordLengthDropsTrailingZeros) {
    EXPECT_EQ(3u, Varnock::RecordLength({1, 0, 2, 0, 0}));
    EXPECT_EQ(0u, Varnock::RecordLength(std::vector<uint8_t>(2280, 0)));
}

}  // namespace
