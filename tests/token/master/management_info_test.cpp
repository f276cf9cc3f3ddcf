/*
 * Checks the encoding and decoding of management information, group lists and the Master block on
 * plain byte strings, without a card. Expected encodings are written out as hex, so an encoder and
 * a decoder that share a mistake cannot hide it from each other. The encoded bytes are then
 * decoded and compared with the starting values. Further tables feed the decoders content that the
 * encoders would not produce, to pin down what is ignored, defaulted or refused.
 */
#include "token/master/management_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testkit/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;
using Varnock::GroupList;
using Varnock::ManagementInfo;
using Varnock::TokenGroup;
using Varnock::TokenId;

// The result has no spaces between the repeats, and callers join it directly to spaced hex text.
std::string Repeat(const std::string& hex, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += hex;
    return out;
}

// The elements every management information carries, for the defaults.
const std::string kAbsentBlobs =
    "82 35" + Repeat("FF", 53) + "83 35" + Repeat("FF", 53) + "84 35" + Repeat("FF", 53);
// Elements with a zero or empty value are still written, with length 0. A row that sets one of
// them passes a whole tail of its own.
const std::string kDefaultTail = "87 00 88 00 89 00 8F 00 90 00 91 00 92 00";

// The 79 element: head (8C 8D 8E), the elements always written, groups.
Bytes InfoElement(const std::string& head, const std::string& groups,
                  const std::string& tail = kDefaultTail) {
    // The element order is fixed here: head, 80 and 81, the three blobs, the tail, and the groups
    // last.
    const Bytes content = Hex(head + "80 00 81 00" + kAbsentBlobs + tail + groups);
    // From 128 bytes on, the length needs the prefix 81 and then one byte, which reaches 255. The
    // defaults come to 185 bytes and the row with three groups to 219, so one byte is enough; a
    // larger row would need the form 82.
    Bytes out = content.size() < 128 ? Hex("79") : Hex("79 81");
    out.push_back(static_cast<uint8_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Only the last identifier byte varies, so 9 appears in the expected hex as 89 05 00 00 00 00 09.
TokenGroup Group(uint8_t last, const std::string& name, uint8_t flags = 1) {
    return TokenGroup{TokenId{{0, 0, 0, 0, last}}, name, flags};
}

// A difference in size leaves this helper before the loop can index past the shorter list. The
// caller carries on with its next row.
void ExpectSameGroups(const std::vector<TokenGroup>& a, const std::vector<TokenGroup>& b, const char* name) {
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id) << name << " group " << i;
        EXPECT_EQ(a[i].name, b[i].name) << name << " group " << i;
        EXPECT_EQ(a[i].flags, b[i].flags) << name << " group " << i;
    }
}

TEST(ManagementInfoTest, EncodesExactBytesAndReadsThemBack) {
    struct Case {
        const char* name;
        std::function<void(ManagementInfo&)> set;
        Bytes expected;
    };
    const Case cases[] = {
        {"defaults: no 8C, 8D or 8E", [](ManagementInfo&) {}, InfoElement("", "7C 00")},
        {"model, level and name first",
         [](ManagementInfo& m) {
             // The code is written high byte first, as 12 34. The three head elements appear only
             // when they differ from their defaults, and they come before 80.
             m.modelCode = 0x1234;
             m.securityLevel = 0x09;
             m.modelName = "AB";
         },
         InfoElement("8C 02 12 34 8D 01 09 8E 02 41 42", "7C 00")},
        {"negative 8F and 92 sign-extended to eight bytes",
         [](ManagementInfo& m) {
             // Minus one becomes eight FF bytes and minus two seven FF bytes and FE, while a value
             // of zero has no content bytes at all.
             m.value8F = -1;
             m.maxOfflineUses = -2;
         },
         InfoElement(
             "", "7C 00",
             "87 00 88 00 89 00 8F 08" + Repeat("FF", 8) + "90 00 91 00 92 08" + Repeat("FF", 7) + "FE")},
        {"groups: flags 1 left out, flags 9 as 8B, flags 0 as empty 8B",
         [](ManagementInfo& m) {
             // A missing 8B means flags 1, so flags 0 needs a form of its own, the empty 8B. The
             // three groups take 10, 12 and 12 bytes, together 34, which is the 22 after 7C.
             m.groups = {Group(9, "E"), Group(0x0A, "", 9), Group(0x0B, "x", 0)};
         },
         InfoElement("",
                     "7C 22 89 05 00 00 00 00 09 8A 01 45"
                     "89 05 00 00 00 00 0A 8A 00 8B 01 09"
                     "89 05 00 00 00 00 0B 8A 01 78 8B 00")},
    };
    for (const Case& c : cases) {
        ManagementInfo info;
        c.set(info);
        const Bytes encoded = Varnock::EncodeManagementInfo(info);
        EXPECT_EQ(encoded, c.expected) << c.name;

        // Decoding starts from the bytes just compared, so the values left out of the encoding
        // must come back as defaults.
        const ManagementInfo back = Varnock::DecodeManagementInfo(encoded);
        EXPECT_EQ(back.valid, 1) << c.name;
        EXPECT_EQ(back.modelCode, info.modelCode) << c.name;
        EXPECT_EQ(back.securityLevel, info.securityLevel) << c.name;
        EXPECT_EQ(back.modelName, info.modelName) << c.name;
        EXPECT_EQ(back.value8F, info.value8F) << c.name;
        EXPECT_EQ(back.maxOfflineUses, info.maxOfflineUses) << c.name;
        ExpectSameGroups(back.groups, info.groups, c.name);
    }
}

TEST(ManagementInfoTest, RoundTripsEveryField) {
    ManagementInfo info;
    info.strongPinRequired = 1;
    info.pinStampOffsetDays = 30;
    info.flag89 = 1;
    info.managementServer = "mgmt.example:8443";
    // The value stays below 2147483647, because the decoder keeps only the low 32 bits of a
    // deadline.
    info.offlineDeadline = 1800000000;
    info.maxOfflineUses = 12;
    // Each blob is filled with its own tag number, so two blobs swapped on the way would be
    // noticed.
    info.blob82.fill(0x82);
    info.blob83.fill(0x83);
    info.blob84.fill(0x84);
    info.name87 = "Top";
    info.name88 = "Master of class 4";
    const ManagementInfo back = Varnock::DecodeManagementInfo(Varnock::EncodeManagementInfo(info));
    EXPECT_EQ(back.strongPinRequired, 1);
    EXPECT_EQ(back.pinStampOffsetDays, 30);
    EXPECT_EQ(back.flag89, 1);
    EXPECT_EQ(back.managementServer, info.managementServer);
    EXPECT_EQ(back.offlineDeadline, info.offlineDeadline);
    EXPECT_EQ(back.maxOfflineUses, 12);
    EXPECT_EQ(back.blob82, info.blob82);
    EXPECT_EQ(back.blob83, info.blob83);
    EXPECT_EQ(back.blob84, info.blob84);
    EXPECT_EQ(back.name87, info.name87);
    EXPECT_EQ(back.name88, info.name88);
}

TEST(ManagementInfoTest, ReadsOddContentAsTheTokenLayerDoes) {
    struct Case {
        const char* name;
        std::string content;
        std::function<void(const ManagementInfo&)> check;
    };
    // The deadline row holds 0x0100000005, or 4294967301, of which the low 32 bits are 5. The blob
    // row has length 0x34, or 52, one byte short of the 53 a blob needs, so the whole blob is
    // dropped and not padded.
    const Case cases[] = {
        {"no 79: defaults, still valid", "80 01 01",
         [](const ManagementInfo& m) {
             // The 80 element stands outside a 79, so its value 1 does not reach
             // strongPinRequired.
             EXPECT_EQ(m.valid, 1);
             EXPECT_EQ(m.securityLevel, 1);
             EXPECT_EQ(m.strongPinRequired, 0);
         }},
        {"deadline above 32 bits keeps its low half", "79 07 91 05 01 00 00 00 05",
         [](const ManagementInfo& m) { EXPECT_EQ(m.offlineDeadline, 5); }},
        {"a blob of 52 bytes stays absent", "79 36 83 34" + Repeat("11", 52),
         [](const ManagementInfo& m) { EXPECT_EQ(m.blob83, Varnock::AbsentRegistrationBlob()); }},
        {"elements in any order", "79 06 8D 01 11 8C 01 07",
         [](const ManagementInfo& m) {
             // The encoder writes 8C before 8D; the decoder goes by the tags and takes them the
             // other way round.
             EXPECT_EQ(m.securityLevel, 0x11);
             EXPECT_EQ(m.modelCode, 7);
         }},
        {"a 4-byte 89 ends the group reading",
         "79 1B 7C 19 89 05 00 00 00 00 09 8A 01 45 89 04 00 00 00 0A 8A 00 89 05 00 00 00 00 0B",
         [](const ManagementInfo& m) {
             // The group before the bad identifier is kept. The one after it, 0B, is well formed
             // but is not read any more.
             ASSERT_EQ(m.groups.size(), 1u);
             EXPECT_EQ(m.groups[0].name, "E");
         }},
        {"unknown elements inside a group are skipped", "79 0F 7C 0D 89 05 00 00 00 00 09 99 01 00 8B 01 05",
         [](const ManagementInfo& m) {
             // Element 99 stands between the identifier and the flags, and the flags still belong
             // to that group. With no 8A the name stays empty.
             ASSERT_EQ(m.groups.size(), 1u);
             EXPECT_EQ(m.groups[0].flags, 5);
             EXPECT_EQ(m.groups[0].name, "");
         }},
    };
    for (const Case& c : cases) {
        // The checks inside the rows do not know their row's name, so the trace adds it to a
        // failure.
        SCOPED_TRACE(c.name);
        c.check(Varnock::DecodeManagementInfo(Hex(c.content)));
    }
}

TEST(GroupListTest, EncodesExactBytesAndRoundTrips) {
    struct Case {
        const char* name;
        GroupList list;
        const char* expected;
    };
    // The initializers run valid, groups, extra texts, 8C text, 8D text. Group lists carry flags
    // in 8E, not in 8B as management information does; here 8B holds an extra text, and an empty
    // one is kept as 8B 00.
    const Case cases[] = {
        {"empty list still carries 8C and 8D", {}, "7C 04 8C 00 8D 00"},
        {"flags 9 as 8E, flags 1 left out",
         {1, {Group(9, "E"), Group(0x0A, "Ab", 9)}, {}, "t", ""},
         "7C 1D 89 05 00 00 00 00 09 8A 01 45 89 05 00 00 00 00 0A 8A 02 41 62 8E 01 09 8C 01 74 8D 00"},
        {"extra texts between the groups and 8C",
         {1, {Group(9, "")}, {"x", ""}, "", "d"},
         "7C 13 89 05 00 00 00 00 09 8A 00 8B 01 78 8B 00 8C 00 8D 01 64"},
    };
    for (const Case& c : cases) {
        const Bytes encoded = Varnock::EncodeGroupList(c.list);
        EXPECT_EQ(encoded, Hex(c.expected)) << c.name;
        const GroupList back = Varnock::DecodeGroupList(encoded);
        EXPECT_EQ(back.valid, 1) << c.name;
        ExpectSameGroups(back.groups, c.list.groups, c.name);
        EXPECT_EQ(back.extraTexts, c.list.extraTexts) << c.name;
        EXPECT_EQ(back.text8C, c.list.text8C) << c.name;
        EXPECT_EQ(back.text8D, c.list.text8D) << c.name;
    }
}

TEST(GroupListTest, ReadsFlagsFromTheLastByteAndEmptyAsZero) {
    struct Case {
        const char* name;
        const char* content;
        uint8_t flags;
    };
    // An empty 8E and a missing one differ: the first gives flags 0, the second the default 1. Of
    // the two bytes 00 09 only the 09 counts.
    const Case cases[] = {
        {"two-byte 8E: last byte", "7C 0B 89 05 00 00 00 00 09 8E 02 00 09", 9},
        {"empty 8E: flags 0", "7C 09 89 05 00 00 00 00 09 8E 00", 0},
        {"no 8E: flags 1", "7C 07 89 05 00 00 00 00 09", 1},
        {"8B is an extra text here, not flags", "7C 0A 89 05 00 00 00 00 09 8B 01 05", 1},
    };
    for (const Case& c : cases) {
        const GroupList list = Varnock::DecodeGroupList(Hex(c.content));
        ASSERT_EQ(list.groups.size(), 1u) << c.name;
        EXPECT_EQ(list.groups[0].flags, c.flags) << c.name;
    }
}

TEST(MasterBlockTest, AcceptsOnlyA3339ByteBlob) {
    uint8_t block[Varnock::kMasterBlockSize];
    for (size_t i = 0; i < sizeof(block); ++i) block[i] = static_cast<uint8_t>(i);
    const Bytes encoded = Varnock::EncodeMasterBlock(block);
    // The inner length 0D 0B is 3339. The outer 0D 0F is 3343, the blob plus the four bytes of its
    // own tag and length.
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 8), Hex("79 82 0D 0F 80 82 0D 0B"));

    uint8_t back[Varnock::kMasterBlockSize] = {};
    EXPECT_EQ(Varnock::DecodeMasterBlock(encoded, back), 0);
    EXPECT_EQ(Bytes(back, back + sizeof(back)), Bytes(block, block + sizeof(block)));

    struct Case {
        const char* name;
        Bytes content;
    };
    // Both lengths are lowered by one, to 3342 and 3338, so the elements agree with each other and
    // only the size of the blob is wrong.
    Bytes shortBlob = Hex("79 82 0D 0E 80 82 0D 0A");
    shortBlob.resize(shortBlob.size() + Varnock::kMasterBlockSize - 1, 0);
    const Case bad[] = {
        {"empty", {}},
        {"80 without 79", Hex("80 01 00")},
        {"79 without 80", Hex("79 03 81 01 00")},
        {"blob one byte short", shortBlob},
    };
    // Empty content also counts as malformed here and gives 6; the result 2 for an absent block
    // comes from reading the card.
    for (const Case& c : bad) EXPECT_EQ(Varnock::DecodeMasterBlock(c.content, back), 6) << c.name;
}

}  // namespace
