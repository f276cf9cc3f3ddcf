/*
 * Runs the rules behind a token modification on plain values, with no window and no token. Two
 * tests fill ModifyChoices, let FillModifyRequest turn them into a TokenOperationRequest and
 * compare the request's fields. The others check the smaller decisions on their own: how a flash
 * layout follows a new security level, when unlocking the flash needs a question, which group may
 * be unchecked, and which message a result code gives. The tests share no state, and the table
 * tests print the row's name or value on a failure.
 */
#include "client/master/modify_rules.h"

#include <gtest/gtest.h>

#include "token/token_result.h"

namespace {

using Varnock::TokenGroup;

TEST(ModifyRules, Request) {
    struct Case {
        const char* name;
        bool registered;
        int personalization;
        // The picked level and the one the token has now. In a registered row the settings go out
        // when the two differ (9 over 1, or 1 over 8) or when the picked level is 17, even if
        // unchanged.
        uint8_t level, current;
        uint32_t flash;
        // The unregistered row picks level 17 and a new personalization, yet its request has level
        // 1, no lock and no full modification: such a token gets groups only.
        uint8_t fullModification, lockGiven, level_out, settingsGiven;
        const char* server;
        int64_t deadline;
        int32_t maxUses;
        uint8_t flashGiven;
    } cases[] = {
        {"unregistered: groups only", false, Varnock::kSetPersonalization, 17, 1, 4096, 0, 0, 1, 0, "", 0, 0,
         0},
        {"same level 1: no settings, no flash", true, 0, 1, 1, 4096, 1, 0, 1, 0, "", 0, 0, 0},
        {"same level 9: no settings", true, 0, 9, 9, 4096, 1, 0, 9, 0, "", 0, 0, 0},
        {"level changed: settings and flash", true, 0, 9, 1, 4096, 1, 0, 9, 1, "m.example", 0, 0, 1},
        {"back to 1 is a change too", true, 0, 1, 8, 4096, 1, 0, 1, 1, "m.example", 0, 0, 1},
        {"level 17 unchanged still sends its limits", true, 0, 17, 17, 0, 1, 0, 17, 1, "m.example",
         2145938400, 5, 0},
        {"set personalization locks", true, Varnock::kSetPersonalization, 1, 1, 0, 1, 1, 1, 0, "", 0, 0, 0},
        {"clear personalization locks", true, Varnock::kClearPersonalization, 1, 1, 0, 1, 1, 1, 0, "", 0, 0,
         0},
    };
    for (const Case& c : cases) {
        Varnock::ModifyChoices choices;
        choices.registered = c.registered;
        choices.personalization = c.personalization;
        choices.level = c.level;
        choices.currentLevel = c.current;
        // The server, the offline end and the uses are set for every row, so an empty or zero
        // expectation shows that the rule held them back, not that they were missing.
        choices.managementServer = "m.example";
        choices.pickedOfflineEnd = 2208988800;  // 2040: past what the token keeps
        choices.maxOfflineUses = 5;
        choices.groups = {TokenGroup{Varnock::MakeTokenId(uint64_t{0x8100000042}), "Staff", 1}};
        choices.flashSizeMb = c.flash;
        // Custom startup disk, 512 MB, attribute 128, then the level byte and the encrypted disk's
        // attribute, both 1. A change to level 9 keeps the first three and turns the last two into
        // 9.
        choices.currentFlash = {1, 512, 128, 1, 1};
        Varnock::TokenOperationRequest request;
        Varnock::FillModifyRequest(request, choices);
        EXPECT_EQ(Varnock::kOperationModify, request.type) << c.name;
        ASSERT_EQ(1u, request.groups.size()) << c.name;
        EXPECT_EQ(c.fullModification, request.fullModification) << c.name;
        EXPECT_EQ(c.lockGiven, request.lockGiven) << c.name;
        EXPECT_EQ(c.level_out, request.securityLevel) << c.name;
        EXPECT_EQ(c.settingsGiven, request.settingsGiven) << c.name;
        EXPECT_EQ(c.server, request.managementServer) << c.name;
        EXPECT_EQ(c.deadline, request.offlineDeadline) << c.name;
        EXPECT_EQ(c.maxUses, request.maxOfflineUses) << c.name;
        EXPECT_EQ(c.flashGiven, request.flashGiven) << c.name;
        EXPECT_EQ(0, request.finalFlashMode) << c.name;
        EXPECT_TRUE(request.description.empty() && request.pin.empty()) << c.name;
        // The layout fields count only with flashGiven set; the rows without it leave them
        // unchecked.
        if (c.flashGiven) {
            EXPECT_EQ(1, request.newLayout) << c.name;
            EXPECT_EQ(512, request.privateSizeMib) << c.name;
            EXPECT_EQ(128, request.flashAttribute1) << c.name;
            EXPECT_EQ(c.level, request.flashAttribute2) << c.name;
            EXPECT_EQ(c.level, request.flashAttribute3) << c.name;
        }
    }
}

TEST(ModifyRules, OfflineEndOutsideTheTokensRange) {
    // -1 and 2147483648, one past the largest signed 32-bit value, are both replaced by
    // 2145938400. Zero is passed on as zero and not taken for a date out of range.
    for (const int64_t picked : {int64_t{-1}, int64_t{2147483648}, int64_t{0}}) {
        Varnock::ModifyChoices choices;
        choices.registered = true;
        choices.level = 17;
        choices.currentLevel = 17;
        choices.pickedOfflineEnd = picked;
        Varnock::TokenOperationRequest request;
        Varnock::FillModifyRequest(request, choices);
        EXPECT_EQ(picked == 0 ? 0 : 2145938400, request.offlineDeadline) << picked;
    }
}

// A byte with bit 0x80 set is read-only and stays whole: 0x89 remains 0x89 at level 17 and does
// not become 0x91. The two bytes are judged separately, so one can take the new level while the
// other stays.
TEST(ModifyRules, LevelKeepsReadOnlyBits) {
    struct Case {
        const char* name;
        uint8_t levelByte, encrypted;
        uint8_t levelOut, encryptedOut;
    } cases[] = {
        {"both take the level", 1, 1, 17, 17},
        {"read-only encrypted disk stays", 1, 128, 17, 128},
        {"read-only level byte stays", 0x81, 9, 0x81, 17},
        {"both read-only", 0x80, 0x89, 0x80, 0x89},
    };
    for (const Case& c : cases) {
        const Varnock::FlashLayoutRecord before{1, 100, 0, c.levelByte, c.encrypted};
        const Varnock::FlashLayoutRecord after = Varnock::LayoutForLevel(before, 17);
        EXPECT_EQ(c.levelOut, after.levelByte) << c.name;
        EXPECT_EQ(c.encryptedOut, after.encryptedAttribute) << c.name;
        EXPECT_EQ(1, after.customStartup) << c.name;
        EXPECT_EQ(100, after.startupSizeMb) << c.name;
        EXPECT_EQ(0, after.startupAttribute) << c.name;
    }
}

TEST(ModifyRules, FlashUnlockAsksOnlyForReadOnlyCustomStartup) {
    EXPECT_TRUE(Varnock::FlashUnlockAsks({1, 512, 128, 1, 1}));
    EXPECT_FALSE(Varnock::FlashUnlockAsks({1, 512, 0, 1, 1}));   // writable custom disk
    EXPECT_FALSE(Varnock::FlashUnlockAsks({0, 64, 128, 1, 1}));  // default startup disk
    Varnock::TokenInfo info;
    info.flashLayoutFlag = 1;
    info.flashPartition = 512;
    // The middle value differs from its neighbours, so a level byte read from the wrong position
    // would show. The first 128 makes the custom startup disk read-only, which the last check here
    // relies on.
    info.flashAttributes = {128, 9, 128};
    const Varnock::FlashLayoutRecord record = Varnock::CurrentFlashLayout(info);
    EXPECT_EQ(512, record.startupSizeMb);
    EXPECT_EQ(9, record.levelByte);
    EXPECT_TRUE(Varnock::FlashUnlockAsks(record));
}

// A token's own groups are the 63 identifiers after its own. For target 0x8100001000 they run from
// 0x8100001001 to 0x810000103F; the target's identifier itself and 0x8100001040 lie just outside.
TEST(ModifyRules, GroupRemoval) {
    using R = Varnock::GroupRemoval;
    const Varnock::TokenId target = Varnock::MakeTokenId(uint64_t{0x8100001000});
    struct Case {
        const char* name;
        uint64_t group;
        // Whether the token already held the group. A group only checked in the dialog can be
        // unchecked again on an unregistered target, and so can Everyone when it is not held; an
        // own group is refused even then.
        bool wasMember, registered;
        R rule;
    } cases[] = {
        {"a Master group, registered", 0x8200000005, true, true, R::kAllowed},
        {"written to an unregistered target", 0x8200000005, true, false, R::kWrittenToUnregistered},
        {"newly checked on an unregistered target", 0x8200000005, false, false, R::kAllowed},
        {"the target's own first group", 0x8100001001, false, true, R::kOwnGroup},
        {"the target's own 63rd group", 0x810000103F, true, true, R::kOwnGroup},
        {"64 above is not its own", 0x8100001040, true, true, R::kAllowed},
        {"the target's own identifier is not a group of it", 0x8100001000, true, true, R::kAllowed},
        {"Everyone held", 9, true, true, R::kEveryone},
        {"Everyone not held", 9, false, true, R::kAllowed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule,
                  Varnock::GroupRemovalRule(Varnock::MakeTokenId(c.group), c.wasMember, c.registered, target))
            << c.name;
    }
    EXPECT_EQ(L"The Everyone group cannot be removed from this Varnock.",
              Varnock::GroupRemovalText(R::kEveryone, L"Varnock"));
}

TEST(ModifyRules, ResultMessages) {
    using M = Varnock::ResultMessage;
    struct Case {
        int result;
        // The level matters for a wrong PIN result: at 17 the text names the card management key,
        // at 9 it gives the same USB port advice as a token not found.
        uint8_t level;
        const wchar_t* caption;
        M::Icon icon;
        const wchar_t* textPart;
    } cases[] = {
        {Varnock::kTokenOk, 17, L"Modification Complete", M::kInformation, L"successfully modified"},
        {Varnock::kTokenNoMemory, 1, L"Varnock Memory Full", M::kWarning, L"memory is full"},
        {Varnock::kTokenWrongPin, 17, L"Modification Failed", M::kError, L"default PIV Card Management Key"},
        {Varnock::kTokenWrongPin, 9, L"Modification Failed", M::kError, L"different USB port"},
        {Varnock::kTokenNotFound, 17, L"Modification Failed", M::kError, L"different USB port"},
    };
    for (const Case& c : cases) {
        const M message = Varnock::ModifyResultMessage(c.result, c.level, L"Varnock");
        EXPECT_EQ(c.caption, message.caption) << c.result;
        EXPECT_EQ(c.icon, message.icon) << c.result;
        // Only a telling part of the text is looked for, so the rest of the wording may change
        // without breaking the test.
        EXPECT_NE(std::wstring::npos, message.text.find(c.textPart)) << c.result;
    }
}

}  // namespace
