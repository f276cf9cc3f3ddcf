/*
 * Checks three rules on plain values, without a simulated token: which identifiers count as
 * derived from an own one, which flags a request's groups end up with, and when a management
 * information counts as registered to a Master. The first two walk tables whose row names label a
 * failure. The third changes one record step by step, so its order matters.
 */
#include "token/master/master_rules.h"

#include <gtest/gtest.h>

namespace {

using Varnock::ParseTokenId;
using Varnock::TokenGroup;

TEST(MasterRules, SubIdentifiersAreTheSixtyThreeAfterTheOwnOne) {
    // Ending in FE makes the range cross a byte border: FE + 63 = 0x13D, hence 01-3D, while 01-3E
    // is one too far.
    const Varnock::TokenId own = ParseTokenId("81-00-00-00-FE");
    struct Row {
        const char* name;
        const char* candidate;
        bool sub;
    };
    const Row rows[] = {
        {"itself", "81-00-00-00-FE", false},
        {"the first, carried into the next byte", "81-00-00-00-FF", true},
        {"the 63rd", "81-00-00-01-3D", true},
        {"the 64th", "81-00-00-01-3E", false},
        {"below", "81-00-00-00-FD", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Varnock::IsSubIdentifierOf(ParseTokenId(row.candidate), own), row.sub);
    }
    EXPECT_EQ(Varnock::SubIdentifier(own, 63), ParseTokenId("81-00-00-01-3D"));
}

TEST(MasterRules, RequestGroupsTakeTheLevelAndEveryone) {
    struct Row {
        const char* name;
        std::vector<TokenGroup> groups;
        uint8_t level;
        std::vector<uint8_t> flags;  // in order, "Everyone" last when appended
    };
    const Varnock::TokenId a = ParseTokenId("47-00-00-00-01");
    const Row rows[] = {
        {"Everyone appended with the level", {{a, "A", 0x01}}, 0x09, {0x09, 0x09}},
        {"offline use also needs the PIN", {{a, "A", 0x00}}, 0x11, {0x11, 0x11}},
        {"the level's bits replace the group's", {{a, "A", 0x19}}, 0x01, {0x01, 0x01}},
        {"a present Everyone takes the level", {{Varnock::kEveryoneGroupId, "Everyone", 0x01}}, 0x09, {0x09}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied because the call changes the vector in place and the rows are const.
        std::vector<TokenGroup> groups = row.groups;
        Varnock::PrepareRequestGroups(groups, row.level);
        // Must stop the test on a mismatch, as the loop indexes row.flags by positions in groups.
        ASSERT_EQ(groups.size(), row.flags.size());
        for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].flags, row.flags[i]);
        EXPECT_EQ(groups.back().id == Varnock::kEveryoneGroupId, true);
    }
}

TEST(MasterRules, RegisteredMeansTheMastersBlob83Or82) {
    const Varnock::TokenId master = ParseTokenId("81-00-00-00-02");
    Varnock::ManagementInfo info;
    EXPECT_FALSE(Varnock::IsRegisteredTo(info, master));
    std::copy(master.bytes.begin(), master.bytes.end(), info.blob82.begin());
    EXPECT_TRUE(Varnock::IsRegisteredTo(info, master));
    // Takes away the match just made, so that blob84 alone holds the Master's identifier.
    info.blob82 = Varnock::AbsentRegistrationBlob();
    std::copy(master.bytes.begin(), master.bytes.end(), info.blob84.begin());
    EXPECT_FALSE(Varnock::IsRegisteredTo(info, master));  // 84 alone is a registration begun
}

}  // namespace
