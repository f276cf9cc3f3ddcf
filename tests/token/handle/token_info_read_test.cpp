/*
 * Drives Handle().GetInfo against simulated tokens and checks which TokenInfo fields a flags value
 * fills and which it leaves alone. FullMaster loads one simulated Master with distinct values in
 * the objects that are read, so a field taken from the wrong source shows up. Selection comes
 * first, since GetInfo reports on the token the handle has selected. The later tests repeat the
 * reading with older applets, other token kinds, an unselected handle and a removed card.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/token/handle_fixture.h"
#include "testkit/token_sim_features.h"
#include "token/features/flash_layout.h"
#include "token/features/piv_objects.h"
#include "token/handle/token_handle.h"

namespace {

using Varnock::FormatTokenId;
using Varnock::ManagementInfo;
using Varnock::ParseTokenId;
using Varnock::TokenGroup;
using Varnock::TokenInfo;

// Builds a registration blob that starts with the five identifier bytes. The rest holds each
// byte's own index, so byte 5 is 5 and byte 52 is 52, and a shifted or truncated copy is easy to
// spot.
Varnock::RegistrationBlob Blob(const char* id) {
    Varnock::RegistrationBlob blob{};
    const Varnock::TokenId parsed = ParseTokenId(id);
    std::copy(parsed.bytes.begin(), parsed.bytes.end(), blob.begin());
    for (size_t i = 5; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i);
    return blob;
}

// Joins identifier and name with a space, so a group without a name still ends in that space, as
// in "00-00-00-01-00 ". Order is kept, which lets a test check the merge order too.
std::vector<std::string> Names(const std::vector<TokenGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(FormatTokenId(g.id) + " " + g.name);
    return out;
}

class TokenInfoReadTest : public TokenTests::HandleFixture {
protected:
    // A registered Master with everything GetInfo can read.
    Testkit::TokenSimulator& FullMaster(int version = 114) {
        Testkit::TokenSimulator& token = Plug("81-00-00-00-05", version);
        // The stored identifier ends in 50 and the applet's own in 05, so a test can tell which of
        // the two a field came from.
        token.SetDataObject(Varnock::kTagStoredId, {0x81, 0, 0, 0, 0x50});
        // The second question is blank on purpose: it must stay an empty entry at index 1 and not
        // pull "City?" forward.
        Personalize(token, "Ann Lee", "1234", {"Pet?", "", "City?"}, {"rex", "", "oslo"});
        // Read back high byte first, as 0x1234.
        token.SetDataObject(Varnock::kTagPinTimeStamp, {0x12, 0x34});
        ManagementInfo info;
        info.value8F = 1;
        info.managementServer = "manage.example";
        info.offlineDeadline = 5000;
        info.maxOfflineUses = 7;
        // Three blobs with three different identifiers, so that swapped blobs are noticed.
        info.blob84 = Blob("81-00-00-00-01");
        info.blob83 = Blob("81-00-00-00-02");
        info.blob82 = Blob("82-00-00-00-03");
        info.name87 = "Top";
        info.name88 = "Registrar";
        // Group 02-00 has no name here but is "Beta" in the second group list, while 01-00 has no
        // name anywhere. The groups case relies on that difference.
        info.groups = {{ParseTokenId("00-00-00-00-09"), "Everyone", 1},
                       {ParseTokenId("00-00-00-01-00"), "", 1},
                       {ParseTokenId("00-00-00-02-00"), "", 1}};
        SetManagement(token, info);
        Varnock::GroupList first;
        first.groups = {{ParseTokenId("00-00-00-03-00"), "Alpha", 1}};
        token.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(first));
        Varnock::GroupList second;
        // Group 04-00 has no name and appears only in this list. The groups case expects it
        // neither among the named nor among the unnamed groups.
        second.groups = {{ParseTokenId("00-00-00-02-00"), "Beta", 5},
                         {ParseTokenId("00-00-00-04-00"), "", 1}};
        second.text8C = "ann@example.org";
        second.text8D = "555-0100";
        token.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(second));
        std::vector<uint8_t> block(Varnock::kMasterBlockSize, 0x33);
        token.SetDataObject(Varnock::kTagMasterBlock, Varnock::EncodeMasterBlock(block.data()));
        token.Features().flashPresent = true;
        // Given in KiB: 4 * 1024 * 1024 KiB is 4096 MiB, the number expected in flashTotal.
        token.Features().flashCapacityKib = 4 * 1024 * 1024;
        token.Features().flashMode = 2;
        token.SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
        token.SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
        // The tag for a slot's object depends on whether the applet is at least 112, so the
        // objects have to be stored under the tags that match the simulated version.
        token.SetDataObject(Varnock::PivSlotObjectTag(0, version >= 112), {0x70, 0x01, 0x01});
        // Slot 5 lies beyond the first four slots. A 114 applet reports it, and a 111 applet does
        // not, which makes the certificate count 2 or 1.
        token.SetDataObject(Varnock::PivSlotObjectTag(5, version >= 112), {0x70, 0x01, 0x02});
        return token;
    }
};

// Runs one flag at a time over the same selected token. Each check covers the fields the flag must
// fill and some that belong to other flags, which must still be empty or at their defaults.
TEST_F(TokenInfoReadTest, EachFlagFillsItsFields) {
    FullMaster();
    ASSERT_EQ(0, Handle().SelectById(ParseTokenId("81-00-00-00-05")));
    const TokenInfo defaults = Varnock::DefaultTokenInfo();
    struct Case {
        const char* name;
        uint32_t flags;
        std::function<void(const TokenInfo&)> check;
    };
    const Case cases[] = {
        {"identity", 0x01,
         [&](const TokenInfo& i) {
             EXPECT_EQ(1, i.valid);
             EXPECT_EQ(3, i.kind);
             EXPECT_EQ("81-00-00-00-05", FormatTokenId(i.appletId));
             EXPECT_EQ("81-00-00-00-50", FormatTokenId(i.storedId));
             EXPECT_EQ(114, i.version);
             EXPECT_EQ("Master", i.model);
             // The identity flag does not read the description, so the text is still the default
             // one.
             EXPECT_EQ(defaults.displayText, i.displayText);
             EXPECT_TRUE(i.description.empty());
             EXPECT_TRUE(i.questions[0].empty());
         }},
        {"description", 0x02,
         [](const TokenInfo& i) {
             EXPECT_EQ("Master - Ann Lee", i.displayText);
             EXPECT_EQ(1, i.personalized);
             EXPECT_TRUE(i.questions[0].empty());
             // The time stamp is on the token, but it is read with the questions and not with the
             // description.
             EXPECT_EQ(0, i.pinTimeStamp);
         }},
        {"questions", 0x04,
         [](const TokenInfo& i) {
             // Asking for the questions also brings the description text, without flag 0x02 being
             // set.
             EXPECT_EQ("Master - Ann Lee", i.displayText);
             EXPECT_EQ("Pet?", i.questions[0]);
             EXPECT_EQ("", i.questions[1]);
             EXPECT_EQ("City?", i.questions[2]);
             EXPECT_EQ(0, i.noQuestions);
             EXPECT_EQ(0x1234, i.pinTimeStamp);
         }},
        {"flash", 0x08,
         [](const TokenInfo& i) {
             EXPECT_EQ(4096u, i.flashTotal);
             EXPECT_NE(0, i.flashState);
             EXPECT_TRUE(i.registrarName.empty());
         }},
        {"registration", 0x10,
         [](const TokenInfo& i) {
             EXPECT_EQ(1, i.registered);
             EXPECT_EQ("81-00-00-00-02", FormatTokenId(i.blob83Id));
             EXPECT_EQ("82-00-00-00-03", FormatTokenId(i.blob82Id));
             EXPECT_EQ("Registrar", i.registrarName);
             EXPECT_EQ("Top", i.name87);
             EXPECT_EQ(1, i.value8F) << "the offline limits are management values";
             EXPECT_EQ(5000, i.offlineDeadline);
             EXPECT_EQ(7, i.offlineMaximum);
             // Server, blobs and groups have flags of their own (0x100, 0x20 and 0x40), so they
             // stay empty although the same management information was read.
             EXPECT_TRUE(i.server.empty());
             EXPECT_TRUE(i.registrationBlobs.empty());
             EXPECT_TRUE(i.namedGroups.empty());
         }},
        {"registration blobs of a Master", 0x20,
         [](const TokenInfo& i) {
             // 106 is two blobs of 53 bytes, 84 and 83, and the Master block follows them.
             ASSERT_EQ(106u + Varnock::kMasterBlockSize, i.registrationBlobs.size());
             EXPECT_EQ(0x81, i.registrationBlobs[0]);   // blob 84 first
             // Index 57 is 53 + 4, the last identifier byte of blob 83, whose identifier ends in
             // 02.
             EXPECT_EQ(0x02, i.registrationBlobs[57]);  // then blob 83
             EXPECT_EQ(0x33, i.registrationBlobs.back());
             // Blob 82 is returned in a field of its own and is not part of the joined bytes.
             EXPECT_EQ(53u, i.blob82.size());
             EXPECT_EQ(1, i.registered);
         }},
        {"groups", 0x40,
         [](const TokenInfo& i) {
             EXPECT_EQ(1, i.valid);
             // The order is first group list, second group list, then management information.
             // 02-00 appears once, under the name from the second list, though the management
             // information also has it without a name.
             EXPECT_EQ((std::vector<std::string>{"00-00-00-03-00 Alpha", "00-00-00-02-00 Beta",
                                                 "00-00-00-00-09 Everyone"}),
                       Names(i.namedGroups));
             EXPECT_EQ(std::vector<std::string>{"00-00-00-01-00 "}, Names(i.unnamedGroups));
             EXPECT_EQ("ann@example.org", i.EmailText());
             EXPECT_EQ("555-0100", i.PhoneText());
         }},
        {"PIV inventory", 0x80,
         [](const TokenInfo& i) {
             EXPECT_EQ(1, i.pivDataPresent);
             EXPECT_EQ(2, i.certificates);
             EXPECT_FALSE(i.slotCertificates[0].empty());
             EXPECT_FALSE(i.slotCertificates[5].empty());
             EXPECT_TRUE(i.slotCertificates[1].empty());
         }},
        {"server values", 0x100,
         [](const TokenInfo& i) {
             EXPECT_EQ(1, i.value8F);
             EXPECT_EQ("manage.example", i.server);
             EXPECT_EQ(5000, i.offlineDeadline);
             EXPECT_EQ(7, i.offlineMaximum);
             EXPECT_EQ(1, i.registered);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Handle().GetInfo(c.flags));
    }
}

// Four tokens are plugged in together, and the handle moves between them by identifier, so each
// block below sees the rules for one version or kind.
TEST_F(TokenInfoReadTest, OlderAppletsAndKinds) {
    FullMaster(111);
    Testkit::TokenSimulator& grand = Plug("82-00-00-00-01");
    Personalize(grand, "Root");
    Testkit::TokenSimulator& server = Plug("80-00-00-00-04");
    Personalize(server, "Room 4");
    // Empty management information names no server, which makes the flag 0x100 reading below fall
    // back to the configured default.
    SetManagement(server, ManagementInfo{});
    Testkit::TokenSimulator& fresh = Plug("12-00-00-00-07");
    // An empty description together with the no-questions text is what the last block expects to
    // be reported as not yet personalized.
    fresh.SetDataObject(Varnock::kTagDescription, {});
    fresh.SetDataObject(Varnock::kTagDescription + 1, Bytes("No questions have been configured. "));
    Varnock::Token& token = Handle();

    ASSERT_EQ(0, token.SelectById(ParseTokenId("81-00-00-00-05")));
    // 0x88 combines the flash flag 0x08 with the PIV flag 0x80.
    TokenInfo info = token.GetInfo(0x88);
    EXPECT_EQ(0u, info.flashTotal) << "no flash state below 114";
    EXPECT_EQ(1, info.certificates) << "only the first four slots below 112";

    ASSERT_EQ(0, token.SelectById(ParseTokenId("82-00-00-00-01")));
    EXPECT_TRUE(token.GetInfo(0x20).registrationBlobs.empty()) << "GrandMasters have none";

    ASSERT_EQ(0, token.SelectById(ParseTokenId("80-00-00-00-04")));
    info = token.GetInfo(0x102);
    // For a Server Token the text shows its identifier and not the description "Room 4".
    EXPECT_EQ("Server Token - 80-00-00-00-04", info.displayText);
    EXPECT_FALSE(info.server.empty()) << "the configured default server";

    ASSERT_EQ(0, token.SelectById(ParseTokenId("12-00-00-00-07")));
    info = token.GetInfo(0x04);
    EXPECT_EQ(0, info.personalized);
    // The flag stays 0 on a token that is not personalized, even though the no-questions text is
    // stored there.
    EXPECT_EQ(0, info.noQuestions);
    EXPECT_TRUE(info.questions[0].empty());
    EXPECT_EQ("USB token - Not yet personalized. 12-00-00-00-07", info.displayText);
}

TEST_F(TokenInfoReadTest, NothingSelectedOrGone) {
    // Without a selection GetInfo still returns a usable default: not valid, kind 7, security
    // level 1.
    TokenInfo info = Handle().GetInfo(0);
    EXPECT_EQ(0, info.valid);
    EXPECT_EQ(7, info.kind);
    EXPECT_EQ(1, info.securityLevel);
    EXPECT_EQ("USB token", info.model);

    Plug("12-00-00-00-07");
    ASSERT_EQ(0, Handle().SelectById(ParseTokenId("12-00-00-00-07")));
    // Takes the card out after selection. The handle still has its selection, but reading the
    // description needs the card, so the result is not valid and carries the not-found text.
    service->RemoveCard(0);
    info = Handle().GetInfo(0x02);
    EXPECT_EQ(0, info.valid);
    EXPECT_EQ("USB token not found.", info.displayText);
}

}  // namespace
