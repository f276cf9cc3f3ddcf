/*
 * Checks the registration rules on plain values, with no dialog and no token: structs and numbers
 * go in, and a status text, a filled request, a yes or no about group identifiers, or a message
 * comes out. Each test walks a table of named cases and adds the row's name to a failure, so one
 * run can report several broken rows. The tests share no state and can run in any order.
 */
#include "client/master/register_rules.h"

#include <gtest/gtest.h>

#include "client/master/registration_status.h"

namespace {

using Varnock::TokenGroup;
using Varnock::TokenId;

// The rows fix the order of precedence: an invalid token gives "None" even with the registered
// flag set, and the GrandMaster kind wins over that flag too. Only then does the flag choose
// between the last two texts.
TEST(RegistrationStatus, Texts) {
    struct Case {
        const char* name;
        uint8_t valid;
        int kind;
        uint8_t registered;
        const wchar_t* text;
    } cases[] = {
        {"no token", 0, Varnock::kTokenKindOrdinary, 1, L"None"},
        {"GrandMaster, even registered", 1, Varnock::kTokenKindGrandMaster, 1, L"Not registered"},
        {"not registered", 1, Varnock::kTokenKindOrdinary, 0, L"Not yet registered"},
        {"registered", 1, Varnock::kTokenKindMaster, 1, L"Currently registered (Mr. M\u00FCller's class)"},
    };
    for (const Case& c : cases) {
        Varnock::TokenInfo info;
        info.valid = c.valid;
        info.kind = c.kind;
        info.registered = c.registered;
        // The name is set for every row, so the rows whose text leaves it out show that it is used
        // for a registered token only. Its two UTF-8 bytes C3 BC must come out as the single wide
        // character U+00FC.
        info.registrarName = "Mr. M\xC3\xBCller's class";
        EXPECT_EQ(c.text, Varnock::RegistrationStatusText(info)) << c.name;
    }
}

// The level decides whether settings go into the request: level 1 gives none, while 8, 9 and 17
// do. The flash size decides whether a layout goes in, and the two are independent, as the rows
// with one, both or neither show.
TEST(RegisterRules, RequestFromChoices) {
    struct Case {
        const char* name;
        uint8_t level;
        uint32_t flash;
        int startup;
        uint8_t settingsGiven;
        int64_t deadline;
        int32_t maxUses;
        const char* server;
        uint8_t flashGiven;
        int32_t finalMode;
    } cases[] = {
        {"PIN only: no settings, no flash", 1, 0, 0, 0, 0, 0, "", 0, 0},
        {"online approval: settings, no limits", 9, 0, 0, 1, 0, 0, "mgmt.example:8443", 0, 0},
        {"offline limits", 17, 0, 0, 1, 2145938400, 3, "mgmt.example:8443", 0, 0},
        {"default startup disk", 1, 4096, 0, 0, 0, 0, "", 1, 2},
        {"custom read-only startup disk", 8, 4096, 1, 1, 0, 0, "mgmt.example:8443", 1, 3},
        {"custom writable startup disk", 1, 4096, 2, 0, 0, 0, "", 1, 2},
    };
    for (const Case& c : cases) {
        // Apart from level, flash size and startup option, the choices are the same for every row.
        // Levels 1 and 9 therefore have to drop the offline limits, and level 1 the server as
        // well, although they are filled in here.
        Varnock::RegisterChoices choices;
        choices.level = c.level;
        choices.maxOfflineUses = 3;
        // This end lies above 2147483647, the largest signed 32-bit value. The level 17 row
        // expects 2145938400 instead, so a later date is cut down to one that still fits.
        choices.pickedOfflineEnd = 2208988800;  // 2040
        choices.lock = true;
        choices.groups = {TokenGroup{Varnock::MakeTokenId(uint64_t{0x8100000042}), "Room & Board", 5}};
        choices.managementServer = "mgmt.example:8443";
        choices.flashSizeMb = c.flash;
        choices.startupOption = c.startup;
        choices.allocationPercent = 50;
        Varnock::TokenOperationRequest request;
        Varnock::FillRegisterRequest(request, choices);
        EXPECT_EQ(Varnock::kOperationRegister, request.type) << c.name;
        EXPECT_EQ(c.level, request.securityLevel) << c.name;
        EXPECT_EQ(c.settingsGiven, request.settingsGiven) << c.name;
        EXPECT_EQ(0, request.value8F) << c.name;
        EXPECT_EQ(c.server, request.managementServer) << c.name;
        EXPECT_EQ(c.deadline, request.offlineDeadline) << c.name;
        EXPECT_EQ(c.maxUses, request.maxOfflineUses) << c.name;
        EXPECT_EQ(1, request.lockGiven) << c.name;
        // A fatal check, because the next lines read groups[0], which an empty vector does not
        // have.
        ASSERT_EQ(1u, request.groups.size()) << c.name;
        EXPECT_EQ("Room & Board", request.groups[0].name) << c.name;
        EXPECT_EQ(5, request.groups[0].flags) << c.name;  // a group keeps its flags
        EXPECT_EQ(c.flashGiven, request.flashGiven) << c.name;
        // With flash, startup option 1 (read-only) gives mode 3, while options 0 and 2 give mode
        // 2. Without flash the mode stays 0, whatever the option.
        EXPECT_EQ(c.finalMode, request.finalFlashMode) << c.name;
        if (c.flashGiven) {
            EXPECT_EQ(c.level, request.flashAttribute2) << c.name;
        }
    }
}

// A group clashes when its identifier is 1 to 63 above the target's. The rows sit on both edges:
// 0x1000 + 63 = 0x103F clashes, while + 0 and + 64 (0x1040) do not.
TEST(RegisterRules, MasterGroupsAlreadyCopied) {
    const TokenId target = Varnock::MakeTokenId(uint64_t{0x8100001000});
    struct Case {
        const char* name;
        uint64_t group;
        bool clash;
    } cases[] = {
        {"the target's own identifier", 0x8100001000, false},
        {"the first that follows", 0x8100001001, true},
        {"the 63rd", 0x810000103F, true},
        {"the 64th", 0x8100001040, false},
        {"before the target", 0x8100000FFF, false},
        {"Everyone", 9, false},
    };
    for (const Case& c : cases) {
        // The group under test comes second, after one far out of range, so looking at the first
        // group alone would not pass.
        const std::vector<TokenGroup> groups = {
            TokenGroup{Varnock::MakeTokenId(uint64_t{0x8200000077}), "A", 1},
            TokenGroup{Varnock::MakeTokenId(c.group), "B", 1}};
        EXPECT_EQ(c.clash, Varnock::MasterGroupsAlreadyCopied(target, groups)) << c.name;
    }
    // The identifiers run on across the serial's top into the kind byte.
    const TokenId last = Varnock::MakeTokenId(uint64_t{0x81FFFFFFF0});
    // 0x81FFFFFFF0 + 0x11 = 0x8200000001, which is 17 above the target and so within the 63,
    // although the top byte differs. Comparing kind and serial separately would miss it.
    EXPECT_TRUE(Varnock::MasterGroupsAlreadyCopied(
        last, {TokenGroup{Varnock::MakeTokenId(uint64_t{0x8200000001}), "C", 1}}));
}

TEST(RegisterRules, Messages) {
    const std::wstring model = L"Varnock";
    EXPECT_EQ(
        L"This Varnock has already been personalized. Before it can be registered to a Master, or "
        L"GrandMaster, it "
        L"must first be cleared. If you have the registered Master you should modify the Varnock instead of "
        L"registering it again.\n\nClick the \"Different Operation\" button for options to clear or modify "
        L"this "
        L"Varnock, or connect a different Varnock.",
        Varnock::AlreadyPersonalizedText(model));
    // Only the first sentence differs from the text for a personalized token; the advice after it
    // is the same, so a change to one usually belongs in the other.
    EXPECT_EQ(
        L"This Varnock has PIV smart card information on it. Before it can be registered to a Master, or "
        L"GrandMaster, it must first be cleared. If you have the registered Master you should modify the "
        L"Varnock "
        L"instead of registering it again.\n\nClick the \"Different Operation\" button for options to clear "
        L"or "
        L"modify this Varnock, or connect a different Varnock.",
        Varnock::AlreadyProvisionedText(model));
    EXPECT_EQ(
        L"There was an error while registering. If this problem persists, try using a different USB port or "
        L"hub to connect the Varnock.",
        Varnock::RegistrationFailedText(model));

    // Startup option 1 adds the read-only note, and version 118 adds the formatting note where 119
    // does not. Option 2 adds nothing of its own.
    struct Case {
        const char* name;
        int startup;
        uint8_t version;
        bool grandMaster;
        const wchar_t* text;
    } cases[] = {
        {"ready flash, Master", 0, 119, false,
         L"The Varnock was successfully registered to the Master.\n\nIf you are done registering Varnocks, "
         L"disconnect your Master now."},
        {"version 118 needs formatting", 2, 118, true,
         L"The Varnock was successfully registered to the GrandMaster.\n\nFlash on this Varnock may need to "
         L"be "
         L"formatted before it can be used. If you are done registering Varnocks, disconnect your "
         L"GrandMaster "
         L"now."},
        {"both notes, the startup disk first", 1, 118, false,
         L"The Varnock was successfully registered to the Master.\n\nThe custom startup disk has been opened "
         L"for "
         L"writing and will become read-only when the Varnock is removed.\n\nFlash on this Varnock may need "
         L"to "
         L"be formatted before it can be used. If you are done registering Varnocks, disconnect your Master "
         L"now."},
    };
    for (const Case& c : cases) {
        // The notes are built first and handed in as text. They land between the success sentence
        // and the closing advice, which names the Master or GrandMaster to disconnect.
        EXPECT_EQ(c.text,
                  Varnock::RegistrationCompleteText(
                      model, c.grandMaster, Varnock::RegistrationFlashNotes(c.startup, c.version, model)))
            << c.name;
    }
}

}  // namespace
