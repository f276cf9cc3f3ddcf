// Group distribution by a Master: merge and replace on a token registered to
// it, sub-identifiers of a Master token, unknown groups, and additions to a
// token registered elsewhere.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/token/master_fixture.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"

namespace TokenTests {
namespace {

using Varnock::TokenId;
using Varnock::TokenOperationRequest;

// The Master in the table holds Art and Music. Club is placed on the target by the test itself,
// and nobody is given the unknown group.
const TokenId kArt = Group(2001), kMusic = Group(2002), kClub = Group(2100), kUnknown = Group(2999);

// A Master token lists its sub-identifiers among its groups, so they are taken out here and
// counted by SubIds. Sorting makes the comparison independent of the order in which the token
// stores its groups.
std::vector<TokenId> Ids(const std::vector<Varnock::TokenGroup>& groups, const TokenId& owner) {
    std::vector<TokenId> ids;
    for (const auto& g : groups) {
        if (!Varnock::IsSubIdentifierOf(g.id, owner)) ids.push_back(g.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

size_t SubIds(const std::vector<Varnock::TokenGroup>& groups, const TokenId& owner) {
    return static_cast<size_t>(std::count_if(groups.begin(), groups.end(), [&](const Varnock::TokenGroup& g) {
        return Varnock::IsSubIdentifierOf(g.id, owner);
    }));
}

TEST_F(MasterFixture, GroupsAreDistributedToARegisteredToken) {
    struct Row {
        const char* name;
        uint8_t targetKind;
        int32_t type;
        std::vector<TokenId> before;     // distributed first
        // These groups are written straight into the token, as if they had been there before the
        // Master's request.
        std::vector<TokenId> firstList;  // in the token's first group list
        std::vector<TokenId> requested;
        bool replace;
        int expected;
        std::vector<TokenId> info;  // groups of the management information, sub-identifiers aside
        std::vector<TokenId> list;
        // Groups whose keys must have left the token together with their list entries.
        std::vector<TokenId> keysGone;
        size_t subIds;
        int transfers;  // -1: not counted
    };
    const TokenId everyone = Varnock::kEveryoneGroupId;
    // Everyone is expected in each row, even after a replace that did not name it. An unknown
    // group does not stop the others: the registration row reports 6 and still delivers Music.
    const Row rows[] = {
        {"merge adds a group the Master holds",
         kOrdinary,
         Varnock::kOperationDistributeGroups,
         {},
         {kClub},
         {kMusic},
         false,
         0,
         {everyone, kArt, kMusic},
         {kClub},
         {},
         0,
         1},
        {"replace drops the groups of both lists and their keys",
         kOrdinary,
         Varnock::kOperationModify,
         {},
         {kClub},
         {kMusic},
         true,
         0,
         {everyone, kMusic},
         {},
         {kArt, kClub},
         0,
         -1},
        {"replace keeps a Master token's sub-identifiers",
         0x81,
         Varnock::kOperationModify,
         {},
         {},
         {kMusic},
         true,
         0,
         {everyone, kMusic},
         {},
         {kArt},
         63,
         -1},
        {"unchanged flags transfer nothing",
         kOrdinary,
         Varnock::kOperationModify,
         {},
         {},
         {kArt},
         false,
         0,
         {everyone, kArt},
         {},
         {},
         0,
         0},
        {"an unknown group on a modify is left out",
         kOrdinary,
         Varnock::kOperationModify,
         {},
         {},
         {kUnknown},
         false,
         0,
         {everyone, kArt},
         {},
         {},
         0,
         -1},
        {"an unknown group on a registration gives 6",
         kOrdinary,
         Varnock::kOperationRegister,
         {},
         {},
         {kUnknown, kMusic},
         false,
         6,
         {everyone, kMusic},
         {},
         {},
         0,
         -1},
    };
    // Each row takes two new serials, 3001 and 3002 for the first, so its tokens do not share
    // identifiers with those of earlier rows.
    uint32_t serial = 3000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimToken& master = Add(0x81, ++serial);
        GiveGroups(master, {{kArt, "Art", 1}, {kMusic, "Music", 1}});
        SimToken& target = AddBlank(row.targetKind, ++serial);
        // Rows other than the registration start from a registered token that already has Art from
        // its Master. That is why Art is expected after a merge and gone after a replace.
        if (row.type != Varnock::kOperationRegister) {
            ASSERT_EQ(Register(master, target), 0);
            TokenOperationRequest first;
            first.type = Varnock::kOperationDistributeGroups;
            first.groups.push_back({kArt, "Art", 1});
            ASSERT_EQ(Apply(master, target, first), 0);
        }
        // The list is read, extended and written back, so entries already in it stay.
        Varnock::GroupList list = target.List();
        for (const TokenId& id : row.firstList) {
            list.groups.push_back({id, "Club", 1});
            // Club gets a key as well as a list entry, otherwise the check that a replace deletes
            // the key would pass without any deletion.
            target.sim->SetNamedKey(id, Testkit::SimDeriveKey(Text("club"), id));
        }
        target.SetList(list);
        // Registration and the first distribution have transferred keys too; clearing here leaves
        // only the request's own transfers to be counted.
        master.sim->ClearTrace();

        TokenOperationRequest request;
        request.type = row.type;
        request.fullModification = row.replace;
        // Flags 1 are the ones Art was distributed with, so asking for Art again changes nothing
        // and needs no transfer.
        for (const TokenId& id : row.requested) request.groups.push_back({id, "", 1});
        EXPECT_EQ(Apply(master, target, request), row.expected);

        const Varnock::ManagementInfo info = target.Info();
        // Ids returns sorted identifiers, so the expected ones are copied and sorted the same way.
        std::vector<TokenId> expectInfo = row.info, expectList = row.list;
        std::sort(expectInfo.begin(), expectInfo.end());
        std::sort(expectList.begin(), expectList.end());
        EXPECT_EQ(Ids(info.groups, target.Id()), expectInfo);
        EXPECT_EQ(Ids(target.List().groups, target.Id()), expectList);
        EXPECT_EQ(SubIds(info.groups, target.Id()), row.subIds);
        for (const TokenId& id : row.keysGone) EXPECT_TRUE(target.Key(id).empty());
        for (const TokenId& id : row.info) {
            // Everyone is not among the groups given to the Master above, so its key is left out
            // of the comparison.
            if (id != everyone) {
                EXPECT_EQ(target.Key(id), master.Key(id));
            }
        }
        // Zero is a real expectation, that no key moves at all, which is why -1 stands for rows
        // that are not counted.
        if (row.transfers >= 0) {
            EXPECT_EQ(master.Transfers(), row.transfers);
        }
    }
}

// A Master that does not own the token may add groups once the owner's answer has been verified.
// They go into the first group list, and the management information, which belongs to the owner's
// registration, stays as it was.
TEST_F(MasterFixture, GroupsAreOnlyAddedToAStrangersToken) {
    SimToken& owner = Add(0x81, 3101);
    SimToken& master = Add(0x81, 3102);
    GiveGroups(master, {{kMusic, "Music", 1}});
    SimToken& target = AddBlank(kOrdinary, 3103);
    ASSERT_EQ(Register(owner, target), 0);
    const uint8_t answer = Varnock::AnswerReference(1, target.sim->Version());
    // The answer is stored in its card form, while VerifyReference takes the plain text. The
    // verification must come before the request and on the same connection, because a stranger's
    // request without it is refused.
    target.sim->SetReference(answer, Varnock::ReferenceCardForm(answer, "owner's answer"));
    ASSERT_EQ(target.card->VerifyReference(answer, "owner's answer"), 0);

    TokenOperationRequest request;
    request.type = Varnock::kOperationDistributeGroups;
    request.groups.push_back({kMusic, "Music", 1});
    ASSERT_EQ(Apply(master, target, request), 0);
    EXPECT_EQ(Ids(target.List().groups, target.Id()), std::vector<TokenId>{kMusic});
    EXPECT_EQ(Ids(target.Info().groups, target.Id()), std::vector<TokenId>{Varnock::kEveryoneGroupId});
    // The key comes from the stranger, although the registration still names the owner.
    EXPECT_EQ(target.Key(kMusic), master.Key(kMusic));
    EXPECT_TRUE(Varnock::IsRegisteredTo(target.Info(), owner.Id()));
}

}  // namespace
}  // namespace TokenTests
