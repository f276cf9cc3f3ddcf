#include "vault/items/history_records.h"

#include <gtest/gtest.h>

#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;
using VaultTest::Element;
using VaultTest::Int;
using VaultTest::Reply;

TEST(HistoryRecordsTest, AccessSessionsWithDefaultsAndNames) {
    const auto reply = Reply(0x48, {
                                       {0x20, Int(1000)},
                                       {0x28, Int(7)},
                                       {0x21, Hex("05 00 00 00 01")},
                                       {0x22, "10.0.0.1"},
                                       {0x23, Hex("32")},
                                       {0x24, "Homework"},
                                       {0x2C, Int((uint64_t{1} << 40) + 0x2A)},
                                       {0x27, "7.13.12"},
                                       {0x20, Int(2000)},
                                       {0x21, Hex("05 00 00 00 02")},
                                       {0x20, Int(3000)},
                                       {0x21, Hex("05 00 00 02")},
                                       {0x25, Hex("05 00 00 00 01")},
                                       {0x26, "Old name"},
                                       {0x25, Hex("05 00 00 00 02")},
                                       {0x25, Hex("05 00 00 00 01")},
                                       {0x26, "Ann"},
                                   });
    std::vector<Varnock::VaultAccessRecord> records;
    ASSERT_EQ(0, Varnock::DecodeAccessSessions(reply, records));
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(7u, records[0].session_id);
    EXPECT_EQ(1000u, records[0].connection_time);
    EXPECT_EQ("10.0.0.1", records[0].client_address);
    EXPECT_EQ('2', records[0].privilege);
    EXPECT_EQ("Homework", records[0].vault_name);
    EXPECT_EQ("1000000002A", records[0].vault_id_text);
    EXPECT_EQ("7.13.12", records[0].client_version);
    EXPECT_EQ("Ann", records[0].token_name);  // the later name entry wins
    EXPECT_EQ("N/A", records[1].vault_name);  // not carried over from the entry before
    EXPECT_EQ("N/A", records[1].client_version);
    EXPECT_EQ("", records[1].token_name);  // a name entry without 26
    EXPECT_EQ("Unknown", records[2].token_name);
    EXPECT_EQ(0u, records[2].session_id);
}

TEST(HistoryRecordsTest, AccessSessionsStopAtTheLimitButReadEveryName) {
    std::vector<Element> elements;
    for (int i = 0; i < 1200; ++i) {
        elements.push_back({0x20, Int(i + 1)});
        elements.push_back({0x21, Hex(i < 1000 ? "05 00 00 00 01" : "05 00 00 00 02")});
    }
    elements.push_back({0x25, Hex("05 00 00 00 01")});
    elements.push_back({0x26, "Ann"});
    std::vector<Varnock::VaultAccessRecord> records;
    ASSERT_EQ(0, Varnock::DecodeAccessSessions(Reply(0x48, elements), records));
    ASSERT_EQ(1000u, records.size());
    EXPECT_EQ(1000u, records.back().connection_time);
    EXPECT_EQ("Ann", records.back().token_name);
}

TEST(HistoryRecordsTest, SessionActionPathsAreDecrypted) {
    const Varnock::PathDecryptor decrypt = [](const std::string& stored, std::string& plain) {
        if (stored.find("bad") != std::string::npos) return Varnock::kErrorAccessDenied;
        plain = "<" + stored + ">";
        return 0;
    };
    const auto reply = Reply(0x48, {
                                       {0x29, Int(1)},
                                       {0x2A, "\\abc"},
                                       {0x2B, Hex("00 00 01 00")},
                                       {0x29, Int(3)},
                                       {0x2A, "...xyz"},
                                       {0x29, Int(2)},
                                       {0x2A, "\\bad"},
                                   });
    std::vector<Varnock::SessionActionRecord> actions;
    ASSERT_EQ(0, Varnock::DecodeSessionActions(reply, decrypt, actions));
    ASSERT_EQ(3u, actions.size());
    EXPECT_EQ("<\\abc>", actions[0].path);
    EXPECT_EQ(256u, actions[0].time);
    EXPECT_EQ("...<xyz>", actions[1].path);
    EXPECT_EQ(3, actions[1].action_code);
    EXPECT_EQ("Unknown", actions[2].path);
}

TEST(HistoryRecordsTest, ManagementLogEntriesAndMalformedOnes) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
        int status;
        size_t entries;
    };
    const Element first_time{0x24, Int(100)};
    const Case cases[] = {
        {"two entries",
         {first_time,
          {0x20, Hex("03 00 00 00 00 01")},
          {0x22, Hex("05 00 00 00 01")},
          {0x21, "Policy"},
          {0x23, "10.0.0.9"},
          {0x24, Int(200)}},
         0,
         2},
        {"token identifier of 4 bytes", {first_time, {0x24, Int(200)}, {0x22, Hex("05 00 00 01")}}, 87, 1},
        {"policy identifier of 5 bytes", {first_time, {0x20, Hex("03 00 00 00 01")}}, 87, 0},
        {"empty log", {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<Varnock::ManagementLogEntry> entries;
        EXPECT_EQ(c.status, Varnock::DecodeManagementLog(Reply(0x59, c.elements), entries)) << c.name;
        EXPECT_EQ(c.entries, entries.size()) << c.name;
    }
    std::vector<Varnock::ManagementLogEntry> entries;
    ASSERT_EQ(0, Varnock::DecodeManagementLog(Reply(0x59, cases[0].elements), entries));
    EXPECT_EQ(100u, entries[0].time);
    EXPECT_EQ((Varnock::ItemId{0x03, 0, 0, 0, 0, 0x01}), entries[0].policy_id);
    EXPECT_EQ("05-00-00-00-01", Varnock::FormatTokenId(entries[0].token));
    EXPECT_EQ("10.0.0.9", entries[0].address);
    EXPECT_EQ("Policy", entries[0].name);
}

TEST(HistoryRecordsTest, RepliesWithoutTheirObject) {
    std::vector<Varnock::VaultAccessRecord> records;
    std::vector<Varnock::ManagementLogEntry> entries;
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::DecodeAccessSessions(Reply(0x59, {}), records));
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::DecodeManagementLog(Reply(0x48, {}), entries));
}

}  // namespace
