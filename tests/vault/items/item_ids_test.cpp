#include "vault/items/item_ids.h"

#include <gtest/gtest.h>

namespace {

using Varnock::ItemId;

TEST(ItemIdsTest, ParseItemIdReadsSixBytesOrATokenIdentifier) {
    struct Case {
        const char* name;
        const char* text;
        ItemId expected;
    };
    const ItemId token{0x00, 0x01, 0x00, 0x00, 0x2A, 0xFF};
    const Case cases[] = {
        {"token identifier with hyphens", "01-00-00-2A-FF", token},
        {"policy identifier with colons", "03:01:02:03:04:05", {0x03, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"token identifier without separators", "0100002AFF", token},
        {"separator after the last pair", "01-00-00-2A-FF-", token},
        {"lower case", "03-0a-0b-0c-0d-0e", {0x03, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
        {"pairs after the sixth ignored", "03-01-02-03-04-05-06", {0x03, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"four pairs stay in place", "01-02-03-04", {0x01, 0x02, 0x03, 0x04, 0, 0}},
        {"odd last digit dropped", "01-02-03-04-05-0", {0x00, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"stops at a foreign character", "01-02-zz-04", {0x01, 0x02, 0, 0, 0, 0}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Varnock::ParseItemId(c.text)) << c.name;
}

TEST(ItemIdsTest, VaultIdTextsRoundTrip) {
    const uint64_t number = (uint64_t{1} << 40) + 0x2A;
    EXPECT_EQ("1000000002A", Varnock::FormatVaultId(number));
    EXPECT_EQ(number, Varnock::ParseVaultId("1000000002A"));
    EXPECT_EQ((uint64_t{1} << 40) + 0x81DEADBEEFULL,
              Varnock::ParseVaultId(Varnock::FormatVaultId((uint64_t{1} << 40) + 0x81DEADBEEFULL)));
    EXPECT_EQ(0u, Varnock::ParseVaultId("100000002A"));  // ten characters

    struct Case {
        const char* text;
        bool vault;
    };
    const Case cases[] = {
        {"1000000002A", true}, {"2000000002A", false}, {"100000002A", false}, {"1000000002AB", false}};
    for (const Case& c : cases) EXPECT_EQ(c.vault, Varnock::IsVaultIdText(c.text)) << c.text;
}

TEST(ItemIdsTest, PolicyIdText) {
    EXPECT_EQ("03-00-0A-FF-10-01", Varnock::FormatPolicyId({0x03, 0x00, 0x0A, 0xFF, 0x10, 0x01}));
    const ItemId id{0x03, 0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(id, Varnock::ParseItemId(Varnock::FormatPolicyId(id)));
}

TEST(ItemIdsTest, NamesThatLookLikeIdentifiers) {
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"10ABCDEF012", true},        // a vault identifier's text
        {"01-02-03-04-05-06", true},  // a policy identifier's text
        {"01-02-03-04-05", true},     // a token identifier's text
        {"11ABCDEF012", false},       // 11 characters, not beginning "10"
        {"10ABCDEF0123", false},      // 12 characters
        {"01-02-03-04-", false},      // 13 characters with the dashes
        {"Class files", false},      {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.refused, Varnock::LooksLikeIdentifier(c.name)) << c.name;
}

TEST(ItemIdsTest, ManagedGroupsAreMasterSubIdentifiers) {
    struct Case {
        const char* id;
        bool group;
    };
    const Case cases[] = {
        {"81-00-00-01-01", true},  {"82-00-00-01-3F", true},  {"81-00-00-01-40", false},
        {"81-00-00-01-C0", false}, {"05-00-00-01-01", false}, {"00-00-00-00-09", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group, Varnock::IsManagedGroupId(Varnock::ParseTokenId(c.id))) << c.id;
}

}  // namespace
