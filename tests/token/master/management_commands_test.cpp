// The management information, group lists and Master block on the card.
#include <gtest/gtest.h>

#include <functional>

#include "tests/token/feature_fixture.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Varnock::GroupList;
using Varnock::ManagementInfo;
using Varnock::TokenGroup;

// Each test sets up or checks a data object from both ends, through the card commands and directly
// in the simulated token.
class ManagementCommandsTest : public FeatureFixture {};

// Flags default to 1, the value that the encoders leave out, so a test of stored flags has to pass
// another one.
TokenGroup Group(uint8_t last, const std::string& name, uint8_t flags = 1) {
    return TokenGroup{Id(0, last), name, flags};
}

TEST_F(ManagementCommandsTest, WritesAndReadsBackThroughTheCard) {
    ConnectAndSelect();
    // An object that is not on the card gives valid 0, whereas decoding content that merely lacks
    // its 79 element still gives valid 1.
    EXPECT_EQ(card->ReadManagementInfo().valid, 0) << "absent object";
    EXPECT_EQ(card->ReadGroupList(true).valid, 0);

    ManagementInfo info;
    info.securityLevel = 0x11;
    info.modelName = "Classroom";
    // Flags 9 must really be stored to come back, since a group without stored flags reads as 1.
    info.groups = {Group(9, "Everyone", 9)};
    // With false as the last argument the object is written; true only checks its size.
    ASSERT_EQ(card->WriteManagementInfo(info, false), 0);
    const ManagementInfo back = card->ReadManagementInfo();
    EXPECT_EQ(back.valid, 1);
    EXPECT_EQ(back.securityLevel, 0x11);
    EXPECT_EQ(back.modelName, "Classroom");
    ASSERT_EQ(back.groups.size(), 1u);
    EXPECT_EQ(back.groups[0].flags, 9);

    // The model query reads the same object's head.
    int32_t code = 0;
    uint8_t level = 0;
    std::string model;
    card->ReadModelInfo(code, level, model);
    EXPECT_EQ(level, 0x11);
    EXPECT_EQ(model, "Classroom");

    GroupList list;
    list.groups = {Group(0x0A, "Teachers", 5)};
    list.text8C = "mail";
    // The first flag picks the second list, held in 0x5FC508; the first list lives in 0x5FC507.
    ASSERT_EQ(card->WriteGroupList(list, true, false), 0);
    Bytes stored;
    ASSERT_TRUE(token->DataObject(0x5FC508, stored));
    EXPECT_EQ(stored, Varnock::EncodeGroupList(list));
    EXPECT_EQ(card->ReadGroupList(true).text8C, "mail");
    EXPECT_FALSE(token->DataObject(0x5FC507, stored)) << "only the second list written";
}

TEST_F(ManagementCommandsTest, ChecksSizeLimitsWithoutWriting) {
    ConnectAndSelect();
    // A model name that brings the encoded element to the given size.
    auto infoOfSize = [](size_t size) {
        ManagementInfo info;
        // With no model name the element takes 188 bytes, so a target of 4090 needs a name of 4090
        // - 188 - 5 = 3897 bytes.
        const size_t base = Varnock::EncodeManagementInfo(info).size();
        // 8E adds its tag, a three-byte length and the text; the 79 length grows a byte.
        info.modelName.assign(size - base - 5, 'm');
        EXPECT_EQ(Varnock::EncodeManagementInfo(info).size(), size);
        return info;
    };
    auto listOfSize = [](size_t size) {
        GroupList list;
        const size_t base = Varnock::EncodeGroupList(list).size();
        // The empty list takes 6 bytes. A long text widens the lengths of both 8C and 7C from one
        // byte to three, which makes 4 more, so 4480 needs 4470 bytes of text.
        list.text8C.assign(size - base - 4, 't');
        EXPECT_EQ(Varnock::EncodeGroupList(list).size(), size);
        return list;
    };
    struct Case {
        const char* name;
        std::function<int()> check;
        int result;
    };
    const Case cases[] = {
        {"information of 4090 bytes", [&] { return card->WriteManagementInfo(infoOfSize(4090), true); }, 0},
        {"information of 4091 bytes", [&] { return card->WriteManagementInfo(infoOfSize(4091), true); }, 8},
        {"group list of 4480 bytes", [&] { return card->WriteGroupList(listOfSize(4480), false, true); }, 0},
        {"group list of 4481 bytes", [&] { return card->WriteGroupList(listOfSize(4481), false, true); }, 8},
    };
    // The limits are inclusive: 4090 and 4480 pass, and one byte more gives 8.
    for (const Case& c : cases) EXPECT_EQ(c.check(), c.result) << c.name;
    EXPECT_TRUE(token->TraceHeaders().empty()) << "a check sends nothing";
}

TEST_F(ManagementCommandsTest, MasterBlock) {
    ConnectAndSelect();
    uint8_t block[Varnock::kMasterBlockSize];
    EXPECT_EQ(card->ReadMasterBlock(block), 2) << "absent";
    // The elements are well formed, but the 80 blob holds one byte where a Master block has 3339.
    token->SetDataObject(Varnock::kTagMasterBlock, {0x79, 0x03, 0x80, 0x01, 0x00});
    EXPECT_EQ(card->ReadMasterBlock(block), 6) << "malformed";

    uint8_t written[Varnock::kMasterBlockSize];
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ, which
    // makes a shifted block show.
    for (size_t i = 0; i < sizeof(written); ++i) written[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(card->WriteMasterBlock(written), 0);
    ASSERT_EQ(card->ReadMasterBlock(block), 0);
    EXPECT_EQ(Bytes(block, block + sizeof(block)), Bytes(written, written + sizeof(written)));
}

// Identifier 9 stands in all three sources under different names, which shows whose name wins.
// 0x20 and 0x22 have no name and appear only when unnamed groups are asked for.
TEST_F(ManagementCommandsTest, CollectsGroupsFromAllSources) {
    ConnectAndSelect();
    ManagementInfo info;
    info.groups = {Group(9, "Everyone"), Group(0x20, "")};
    ASSERT_EQ(card->WriteManagementInfo(info, false), 0);
    GroupList first;
    first.groups = {Group(0x21, "Art"), Group(9, "Duplicate"), Group(0x22, "")};
    ASSERT_EQ(card->WriteGroupList(first, false, false), 0);
    GroupList second;
    second.groups = {Group(9, "All of us", 5), Group(0x30, "Own")};
    ASSERT_EQ(card->WriteGroupList(second, true, false), 0);

    struct Case {
        const char* name;
        bool includeUnnamed;
        bool mergeSecond;
        std::vector<std::string> names;
    };
    // The first list's "Duplicate" never replaces "Everyone", but merging the second list renames
    // identifier 9 to "All of us" and adds "Own". The names come out sorted, with the empty ones
    // in front.
    const Case cases[] = {
        {"named, not merged", false, false, {"Art", "Everyone"}},
        {"named, merged", false, true, {"All of us", "Art", "Own"}},
        {"all, merged", true, true, {"", "", "All of us", "Art", "Own"}},
    };
    for (const Case& c : cases) {
        std::vector<TokenGroup> groups;
        // The return value is the number of groups collected, not a status.
        EXPECT_EQ(card->CollectGroups(groups, c.includeUnnamed, c.mergeSecond),
                  static_cast<int>(c.names.size()))
            << c.name;
        std::vector<std::string> names;
        for (const TokenGroup& g : groups) names.push_back(g.name);
        EXPECT_EQ(names, c.names) << c.name;
    }
}

}  // namespace
}  // namespace TokenTests
