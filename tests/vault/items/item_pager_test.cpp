#include "vault/items/item_pager.h"

#include <gtest/gtest.h>

#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;
using VaultTest::Element;
using VaultTest::Int;
using VaultTest::Reply;

std::vector<Varnock::VaultItem> MemberItems(const std::vector<uint8_t>& reply, int& status) {
    Varnock::ItemPager pager;
    std::vector<Varnock::VaultItem> items;
    status = pager.Open(reply, Varnock::kCommandManagedMembers);
    Varnock::MemberEntry entry;
    while (status == 0 && (status = pager.NextMemberEntry(entry)) == 0)
        items.push_back(MemberItemFromEntry(entry, nullptr));
    return items;
}

TEST(ItemPagerTest, VaultListEntriesBecomeItems) {
    const uint64_t base = uint64_t{1} << 40;
    const auto reply = Reply(0x44, {
                                       {0x20, Int(base + 0x2A)},
                                       {0x21, "vault text"},
                                       {0x22, "Homework"},
                                       {0x23, "dropped"},
                                       {0x24, Int(77)},
                                       {0x25, Int(0)},
                                       {0x20, Int(base + 0x2B)},
                                       {0x22, "Shared"},
                                       {0x25, Int(1)},
                                       {0x20, Int(base + 0x2C)},
                                       {0x22, "New"},
                                       {0x25, Int(2)},
                                       {0x99, "unknown tag"},
                                       {0x20, Int(0x0500000007ULL)},
                                       {0x22, "Brand"},
                                       {0x25, Int(3)},
                                       {0x20, Int(base + 0x2D)},
                                       {0x22, "Odd"},
                                       {0x25, Int(9)},
                                   });
    struct Expected {
        int type;
        int vault_kind;
        const char* id;
        const char* name;
        const char* kind_text;
    };
    const Expected expected[] = {
        {Varnock::kItemVault, 3, "1000000002A", "Homework", "Encrypted Vault"},
        {Varnock::kItemVault, 0, "1000000002B", "Shared", "Unencrypted Share"},
        {Varnock::kItemVault, 2, "1000000002C", "New", "Encrypted Vault"},
        {Varnock::kItemBrandGroup, 1, "05-00-00-00-07", "Brand", "Varnock Group"},
        {Varnock::kItemVault, 1, "1000000002D", "Odd", "Unsupported Vault"},
    };
    Varnock::ItemPager pager;
    ASSERT_EQ(0, pager.Open(reply, Varnock::kCommandVaultList));
    Varnock::VaultListEntry entry;
    std::vector<Varnock::VaultItem> items;
    while (pager.NextVaultEntry(entry) == 0) items.push_back(Varnock::VaultItemFromEntry(entry));
    ASSERT_EQ(std::size(expected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(e.type, items[i].item_type) << e.name;
        EXPECT_EQ(e.vault_kind, items[i].vault_kind) << e.name;
        EXPECT_EQ(e.id, items[i].id_text) << e.name;
        EXPECT_EQ(e.name, items[i].name);
        EXPECT_EQ(e.kind_text, items[i].kind_text) << e.name;
    }
    EXPECT_EQ("vault text", items[0].vault_text);
    EXPECT_EQ(77u, items[0].vault_value);
    EXPECT_EQ(Varnock::kErrorFileNotFound, pager.NextVaultEntry(entry));
}

TEST(ItemPagerTest, EmptyAndMissingLists) {
    Varnock::ItemPager pager;
    Varnock::VaultListEntry entry;
    ASSERT_EQ(0, pager.Open(Reply(0x44, {}), Varnock::kCommandVaultList));
    EXPECT_EQ(Varnock::kErrorFileNotFound, pager.NextVaultEntry(entry));
    EXPECT_EQ(Varnock::kErrorInvalidParameter, pager.Open(Reply(0x49, {}), Varnock::kCommandVaultList));
}

TEST(ItemPagerTest, ManagedMembersByIdentifier) {
    int status = 0;
    const auto items = MemberItems(Reply(0x49,
                                         {
                                             {0x20, Hex("03 01 02 03 04 05")},
                                             {0x21, "Policy A"},
                                             {0x20, Hex("07 01 02 03 04 05")},
                                             {0x21, "Odd"},
                                             {0x20, Hex("81 00 00 10 01")},
                                             {0x21, "Class 4B"},
                                             {0x22, Int(1)},
                                             {0x20, Hex("05 00 00 00 09")},
                                             {0x21, "Pupil"},
                                             {0x26, "a@example.org"},
                                             {0x27, "555"},
                                             {0x24, Int(1)},
                                             {0x20, Hex("82 00 00 00 40")},
                                             {0x21, "Head"},
                                             {0x20, Hex("80 00 00 00 01")},
                                             {0x21, "Server"},
                                         }),
                                   status);
    EXPECT_EQ(Varnock::kErrorFileNotFound, status);
    struct Expected {
        int type;
        const char* id;
        const char* kind_text;
    };
    const Expected expected[] = {
        {Varnock::kItemPolicy, "03-01-02-03-04-05", "Management Policy"},
        {Varnock::kItemTokenGroup, "01-02-03-04-05", "Unknown Item"},
        {Varnock::kItemTokenGroup, "81-00-00-10-01", "Token Group"},
        {Varnock::kItemToken, "05-00-00-00-09", "USB security token"},
        {Varnock::kItemToken, "82-00-00-00-40", "GrandMaster"},
        {Varnock::kItemToken, "80-00-00-00-01", "Server Token"},
    };
    ASSERT_EQ(std::size(expected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(expected[i].type, items[i].item_type) << expected[i].id;
        EXPECT_EQ(expected[i].id, items[i].id_text);
        EXPECT_EQ(expected[i].kind_text, items[i].kind_text) << expected[i].id;
    }
    EXPECT_TRUE(items[2].member_flag);
    EXPECT_EQ("a@example.org", items[3].member_text_a);
    EXPECT_EQ("555", items[3].member_text_b);
    EXPECT_TRUE(items[3].member_option);
}

TEST(ItemPagerTest, MemberIdsOfSixBytesOnlyAndMalformedIdentifiers) {
    int status = 0;
    auto items = MemberItems(Reply(0x49,
                                   {
                                       {0x20, Hex("05 00 00 00 01")},
                                       {0x23, Hex("00 05 00 00 00 02")},
                                       {0x23, Hex("05 00 00 00 03")},
                                       {0x23, Hex("00 05 00 00 00 04")},
                                       {0x23, Hex("03 00 00 00 00 05")},
                                   }),
                             status);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(3u, items[0].member_ids.size());

    items = MemberItems(Reply(0x49, {{0x20, Hex("05 00 00 00 01")}, {0x20, Hex("05 00 00 01")}}), status);
    EXPECT_EQ(Varnock::kErrorInvalidParameter, status);
    EXPECT_EQ(1u, items.size());
}

TEST(ItemPagerTest, OptionPresenceIsReported) {
    Varnock::ItemPager pager;
    ASSERT_EQ(0,
              pager.Open(
                  Reply(0x49, {{0x20, Hex("05 00 00 00 01")}, {0x20, Hex("05 00 00 00 02")}, {0x24, Int(0)}}),
                  Varnock::kCommandManagedMembers));
    Varnock::MemberEntry entry;
    ASSERT_EQ(0, pager.NextMemberEntry(entry));
    EXPECT_FALSE(entry.option_present);
    ASSERT_EQ(0, pager.NextMemberEntry(entry));
    EXPECT_TRUE(entry.option_present);
    EXPECT_FALSE(entry.member_option);
}

}  // namespace
