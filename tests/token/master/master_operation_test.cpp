// Master operations against simulated Master, GrandMaster and target tokens:
// provisioning, refusals, settings, the lock, faults half-way.
#include <gtest/gtest.h>

#include <ctime>

#include "testkit/sim_token_setup.h"
#include "tests/token/master_fixture.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"
#include "token/features/login_records.h"

namespace TokenTests {
namespace {

using Varnock::TokenOperationRequest;

// Registration has to leave identity, keys, level and groups in agreement, so the test looks at
// the token's objects and also lets the cards prove the relation to each other.
TEST_F(MasterFixture, RegisterLeavesTheTokenOwnedByItsMaster) {
    struct Row {
        const char* name;
        uint8_t masterKind;
        uint8_t targetKind;
        uint8_t level;
        size_t groups;
        int transfers;
    };
    // Five transfers carry keys 05, the token's own, 07, 08 and 09. A Master token has 63 groups
    // beyond Everyone, hence 64 groups and 5 + 63 = 68 transfers.
    const Row rows[] = {
        {"ordinary token by a Master", 0x81, kOrdinary, 1, 1, 5},
        {"ordinary token at level 9", 0x81, kOrdinary, 9, 1, 5},
        {"Master token by a GrandMaster", 0x82, 0x81, 1, 64, 68},
        {"Server Token by a Master", 0x81, 0x80, 1, 1, 5},
    };
    uint32_t serial = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimToken& master = Add(row.masterKind, ++serial);
        SimToken& target = AddBlank(row.targetKind, ++serial);
        // A second Master with no part in the registration shows that the later checks depend on
        // the right Master and do not simply succeed for any.
        SimToken& stranger = Add(0x81, ++serial);
        master.sim->ClearTrace();

        ASSERT_EQ(Register(master, target, row.level), 0);
        EXPECT_EQ(master.Transfers(), row.transfers);
        const Varnock::ManagementInfo info = target.Info();
        EXPECT_TRUE(Varnock::IsRegisteredTo(info, master.Id()));
        EXPECT_EQ(info.securityLevel, row.level);
        EXPECT_EQ(info.groups.size(), row.groups);
        // Three serials were taken in this row, so serial - 2 is the Master's: in the first row
        // 103 - 2 = 101.
        EXPECT_EQ(info.name88, "Teacher " + std::to_string(serial - 2));
        // The token's own key is the one its Master derives, at the level.
        EXPECT_EQ(target.OwnKey(), Testkit::SimDeriveKey(master.OwnKey(), target.Id()));
        // The level is kept with each key on the card as well as in the management information,
        // and the two must match.
        EXPECT_EQ(target.sim->Master().keyLevels[target.Id()], row.level);
        EXPECT_EQ(target.sim->Master().keyLevels[Varnock::kKeyId08], row.level);
        std::vector<uint8_t> stored;
        ASSERT_TRUE(target.sim->DataObject(Varnock::kTagStoredId, stored));
        EXPECT_EQ(stored, Varnock::TokenIdToBytes(target.Id()));
        // Only a token of kind 0x81 receives a Master block; for the others the object must be
        // absent.
        EXPECT_EQ(target.sim->DataObject(Varnock::kTagMasterBlock, stored), row.targetKind == 0x81);

        EXPECT_EQ(target.card->GetRegistrationStatus(*master.card), 0);
        EXPECT_NE(target.card->GetRegistrationStatus(*stranger.card), 0);

        // The Master opens the token's vault key record; another Master does not.
        Varnock::VaultKeyRecord record{};
        // The target makes the record with its own keys, and its Master can open it because it can
        // derive them. The stranger's derivation starts from another key.
        ASSERT_EQ(target.card->CreateVaultKeyRecord(record, nullptr, false), 0);
        EXPECT_EQ(master.card->OpenVaultKeyRecord(record), 0);
        EXPECT_EQ(stranger.card->OpenVaultKeyRecord(record), Varnock::kTokenNotProvisioned);
        EXPECT_EQ(master.card->KeepAlive(), nullptr);  // stopped and joined with the operation
    }
}

TEST_F(MasterFixture, RequestsAreRefusedBeforeTheyWrite) {
    struct Row {
        const char* name;
        bool registered;
        int version;
        // The edit also receives the token, because some refusals depend on what is stored or
        // verified there and not on the request alone. A row that leaves the type alone sends a
        // modify.
        void (*edit)(TokenOperationRequest&, SimToken& target);
        int expected;
    };
    // The third column is the applet version. Rows with registered set get past the ownership
    // check, so their result comes from the setting under test.
    const Row rows[] = {
        {"unknown type", false, 114, [](TokenOperationRequest& r, SimToken&) { r.type = 5; }, 9},
        {"register a personalized token", false, 114,
         [](TokenOperationRequest& r, SimToken& t) {
             // A stored description is enough to make the token count as personalized, and
             // registration then refuses it.
             r.type = Varnock::kOperationRegister;
             t.sim->SetDataObject(Varnock::kTagDescription, Text("Pupil"));
         },
         4},
        {"duplicate from the null identifier", false, 114,
         [](TokenOperationRequest& r, SimToken&) { r.type = Varnock::kOperationDuplicate; }, 4},
        {"duplicate from another kind", false, 114,
         [](TokenOperationRequest& r, SimToken&) {
             // The source is a Master token and the target an ordinary one; an identity can only
             // be copied within one kind.
             r.type = Varnock::kOperationDuplicate;
             r.sourceId = Varnock::MakeTokenId(5, 0x81);
         },
         4},
        {"duplicate of an ordinary token with a Master's blobs", false, 114,
         [](TokenOperationRequest& r, SimToken&) {
             // The size is the one for a Master source, which does not fit the ordinary source
             // named in the identifier.
             r.type = Varnock::kOperationDuplicate;
             r.sourceId = Varnock::MakeTokenId(5, kOrdinary);
             r.sourceBlobs.assign(Varnock::kSourceBlobsMaster, 0);
         },
         5},
        {"modify a stranger's token without an answer", false, 114, [](TokenOperationRequest&, SimToken&) {},
         3},
        {"replace groups of a stranger's token", false, 114,
         [](TokenOperationRequest& r, SimToken& t) {
             // The verified answer removes the refusal of the row above, so the 9 comes from the
             // replace itself. A stranger may add groups but not replace them.
             const uint8_t answer = Varnock::AnswerReference(1, 114);
             t.sim->SetReference(answer, Varnock::ReferenceCardForm(answer, "answer"));
             ASSERT_EQ(t.card->VerifyReference(answer, "answer"), 0);
             r.fullModification = 1;
         },
         9},
        {"settings with value 8F", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             r.settingsGiven = 1;
             r.value8F = 1;
         },
         5},
        {"online approval on an old applet", true, 113,
         [](TokenOperationRequest& r, SimToken&) {
             // Level 9 is accepted on a newer applet, as the registration at level 9 shows;
             // version 113 is what makes it fail here.
             r.settingsGiven = 1;
             r.securityLevel = 9;
         },
         5},
        {"lock with a PIN of three bytes", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             r.lockGiven = 1;
             r.pin = "123";
         },
         5},
        {"card-management key of 23 bytes", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             r.pivKeysGiven = 1;
             r.managementKey.assign(23, 1);
         },
         5},
        {"PUK on a token not personalized", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             // Registration alone stores no description, so the token still counts as not
             // personalized.
             r.pivKeysGiven = 1;
             r.puk = Text("87654321");
         },
         5},
        {"flash on a token without a flash disk", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             r.flashGiven = 1;
             r.privateSizeMib = 16;
         },
         2},
        {"249 groups", true, 114,
         [](TokenOperationRequest& r, SimToken&) {
             // The identifiers run from 1000 to 1248, all different, so the count is not lowered
             // by duplicates.
             for (uint32_t i = 0; i < 249; ++i) r.groups.push_back({Group(1000 + i), "", 1});
         },
         8},
    };
    uint32_t serial = 200;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimToken& master = Add(0x81, ++serial);
        SimToken& target = Add(kOrdinary, ++serial, row.version);
        if (row.registered) {
            ASSERT_EQ(Register(master, target), 0);
        }
        TokenOperationRequest request;
        row.edit(request, target);
        // Taken after the edit, since an edit may itself change the token, and before the request
        // whose effects are to be ruled out.
        const Varnock::ManagementInfo before = target.Info();
        EXPECT_EQ(Apply(master, target, request), row.expected);
        // The group count and the level stand for the whole information: a refusal that came only
        // after writing would show in them for the rows that ask for either.
        EXPECT_EQ(target.Info().groups.size(), before.groups.size());
        EXPECT_EQ(target.Info().securityLevel, before.securityLevel);
    }
}

TEST_F(MasterFixture, ClearingLeavesATokenOfNoMaster) {
    SimToken& master = Add(0x81, 301);
    SimToken& target = Add(kOrdinary, 302);
    Varnock::ManagementInfo masterInfo = master.Info();
    // The model code and server are set on the Master before it registers the token, so finding
    // them on the target shows that they were passed on.
    masterInfo.modelCode = 7;
    masterInfo.managementServer = "manage.example";
    master.SetInfo(masterInfo);
    ASSERT_EQ(Register(master, target), 0);

    TokenOperationRequest clear;
    clear.type = Varnock::kOperationClear;
    ASSERT_EQ(Apply(master, target, clear), 0);
    const Varnock::ManagementInfo info = target.Info();
    // With all three blobs back to absent the token has no owner, while the model code and server
    // below survive the clear.
    EXPECT_EQ(info.blob82, Varnock::AbsentRegistrationBlob());
    EXPECT_EQ(info.blob83, Varnock::AbsentRegistrationBlob());
    EXPECT_EQ(info.blob84, Varnock::AbsentRegistrationBlob());
    EXPECT_EQ(info.modelCode, 7);
    EXPECT_EQ(info.managementServer, "manage.example");
    EXPECT_FALSE(Varnock::IsRegisteredTo(info, master.Id()));
    // Registered to no Master: a modify needs the owner's answer.
    TokenOperationRequest modify;
    EXPECT_EQ(Apply(master, target, modify), Varnock::kTokenRightsMissing);

    // Clearing with an identifier registers the token under that identifier.
    TokenOperationRequest renamed;
    renamed.type = Varnock::kOperationClear;
    // The identifier differs from the target's own, so the stored one can only have come from the
    // request.
    renamed.sourceId = Varnock::ParseTokenId("01-00-00-00-05");
    ASSERT_EQ(Apply(master, target, renamed), 0);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(target.sim->DataObject(Varnock::kTagStoredId, stored));
    EXPECT_EQ(stored, Varnock::TokenIdToBytes(renamed.sourceId));
    // A clear with an identifier ends in a registration, the opposite of the plain clear above,
    // after which the token belonged to nobody.
    EXPECT_TRUE(Varnock::IsRegisteredTo(target.Info(), master.Id()));
}

// A cleared token is handed to another user: nothing of its owner stays, so
// that Register and Duplicate take it.
TEST_F(MasterFixture, ClearingHandsTheTokenOver) {
    SimToken& master = Add(0x81, 311);
    SimToken& target = Add(kOrdinary, 312);
    ASSERT_EQ(Register(master, target), 0);
    // Gives the token a description, a PIN other than the default, and a question with its answer,
    // so that each has something to lose.
    Testkit::PersonalizeSimToken(*target.sim, "Pupil set", "4321", {"Pet?"}, {"Rex"});
    target.sim->SetDataObject(Varnock::kTagPinTimeStamp, {0x01});
    target.sim->SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
    // Without this check the later one, that the token is no longer personalized, could pass on a
    // token that never was.
    ASSERT_TRUE(target.card->IsPersonalized());

    TokenOperationRequest clear;
    clear.type = Varnock::kOperationClear;
    ASSERT_EQ(Apply(master, target, clear), 0);
    EXPECT_FALSE(target.card->IsPersonalized());
    std::vector<uint8_t> content;
    // The description reads empty, as a clear writes it; the rest is gone.
    EXPECT_TRUE(target.sim->DataObject(Varnock::kTagDescription, content) && content.empty());
    for (uint32_t tag : {0x5FC503u, Varnock::kTagPinTimeStamp, Varnock::kTagChuid})
        EXPECT_FALSE(target.sim->DataObject(tag, content)) << std::hex << tag;
    // The PIN 4321 is replaced by 12345678 in its card form, so the next user does not meet the
    // old PIN.
    EXPECT_EQ(target.sim->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "12345678"));
    // Registration refuses a personalized token, so its success confirms that the clear went far
    // enough.
    EXPECT_EQ(Register(master, target), 0);
}

// The blank token takes over the source's identifier and key, so afterwards it must look like the
// source to the Master, whichever of the two allowed tokens did the copying.
TEST_F(MasterFixture, DuplicatingOntoABlankTokenCopiesTheIdentity) {
    struct Row {
        const char* name;
        bool byGrandMaster;
        const char* expectedName88;
    };
    const Row rows[] = {
        {"by its Master", false, "Teacher 401"},
        {"by the GrandMaster above its Master", true, "Not Specified"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse serials 400 to 403, so the tokens and the service are made anew for each
        // of them.
        tokens.clear();
        service.reset();
        service = std::make_unique<Testkit::SimPcsc>();
        SimToken& grand = Add(0x82, 400);
        SimToken& master = AddBlank(0x81, 401);
        ASSERT_EQ(Register(grand, master), 0);
        // The description comes after the registration, because a token that has one would be
        // refused. It is the source of the name expected in the first row.
        master.sim->SetDataObject(Varnock::kTagDescription, Text("Teacher 401"));
        SimToken& source = Add(kOrdinary, 402);
        SimToken& blank = Add(kOrdinary, 403);
        ASSERT_EQ(Register(master, source), 0);

        const Varnock::ManagementInfo sourceInfo = source.Info();
        TokenOperationRequest request;
        request.type = Varnock::kOperationDuplicate;
        request.sourceId = source.Id();
        // Blob 84 goes first and blob 83 after it, 53 bytes each and so 106 together; blob 82
        // travels in a field of its own. Swapping the two would hand the operation the wrong blob
        // in each half.
        request.sourceBlobs.assign(sourceInfo.blob84.begin(), sourceInfo.blob84.end());
        request.sourceBlobs.insert(request.sourceBlobs.end(), sourceInfo.blob83.begin(),
                                   sourceInfo.blob83.end());
        request.sourceBlob82.assign(sourceInfo.blob82.begin(), sourceInfo.blob82.end());
        SimToken& by = row.byGrandMaster ? grand : master;
        ASSERT_EQ(Apply(by, blank, request), 0);

        std::vector<uint8_t> stored;
        ASSERT_TRUE(blank.sim->DataObject(Varnock::kTagStoredId, stored));
        EXPECT_EQ(stored, Varnock::TokenIdToBytes(source.Id()));
        // The key is looked up under the source's identifier, since the blank token keeps its own
        // serial in the simulator.
        EXPECT_EQ(blank.Key(source.Id()), source.OwnKey());
        EXPECT_EQ(blank.Info().name88, row.expectedName88);
        // The copy belongs to the source's Master even when the GrandMaster made it; only the name
        // in 88 differs.
        EXPECT_TRUE(Varnock::IsRegisteredTo(blank.Info(), master.Id()));
        EXPECT_EQ(blank.card->GetRegistrationStatus(*by.card), 0);
    }
}

TEST_F(MasterFixture, ReLevellingReissuesTheKeys) {
    SimToken& master = Add(0x81, 501);
    SimToken& target = Add(kOrdinary, 502);
    ASSERT_EQ(Register(master, target), 0);
    // Kept to show that changing the level issues the same key again and not a new one.
    const std::vector<uint8_t> key = target.OwnKey();

    TokenOperationRequest request;
    request.settingsGiven = 1;
    request.securityLevel = 0x11;
    // A minute in the past, so the request for offline use at level 0x11 cannot be granted as it
    // stands.
    request.offlineDeadline = std::time(nullptr) - 60;  // already past
    request.maxOfflineUses = 5;
    request.managementServer = "manage.example";
    // The operation corrects the caller's request in place, so the checks below read from it what
    // was really applied.
    ASSERT_EQ(Apply(master, target, request), 0);
    // Offline use without a future deadline became online approval.
    EXPECT_EQ(request.securityLevel, 0x09);
    EXPECT_EQ(request.offlineDeadline, 0);
    EXPECT_EQ(request.maxOfflineUses, 0);
    const Varnock::ManagementInfo info = target.Info();
    EXPECT_EQ(info.securityLevel, 0x09);
    EXPECT_EQ(info.offlineDeadline, 0);
    EXPECT_EQ(info.managementServer, "manage.example");
    EXPECT_EQ(target.OwnKey(), key);
    // A level is bound to the key on the card, so a changed level means loading the keys again;
    // the level in the management information alone would not be enough.
    EXPECT_EQ(target.sim->Master().keyLevels[target.Id()], 0x09);
    EXPECT_EQ(target.sim->Master().keyLevels[Varnock::kKeyId08], 0x09);
    std::vector<uint8_t> counter;
    // Offline use was dropped along with its 5 uses, so this object must not be left on the token.
    EXPECT_FALSE(target.sim->DataObject(0x5FC50C, counter));
}

TEST_F(MasterFixture, LockPersonalizesThroughTheMaster) {
    SimToken& master = Add(0x81, 601);
    SimToken& target = Add(kOrdinary, 602);
    ASSERT_EQ(Register(master, target), 0);

    TokenOperationRequest lock;
    lock.lockGiven = 1;
    lock.description = "Pupil";
    // Five bytes are accepted; a PIN of three is refused before anything is written.
    lock.pin = "24680";
    ASSERT_EQ(Apply(master, target, lock), 0);
    // Verifying through the card shows that the PIN works in use and was not merely stored.
    EXPECT_EQ(target.card->VerifyPin("24680"), 0);
    std::vector<uint8_t> description;
    ASSERT_TRUE(target.sim->DataObject(Varnock::kTagDescription, description));
    EXPECT_EQ(description, Text("Pupil"));

    // Neither a description nor a PIN: the personal data is reset, no PIN set.
    TokenOperationRequest reset;
    reset.lockGiven = 1;
    // The flag alone, with both texts empty, still counts as a lock request and wipes what the
    // first one set. The description object stays, with no content.
    ASSERT_EQ(Apply(master, target, reset), 0);
    ASSERT_TRUE(target.sim->DataObject(Varnock::kTagDescription, description));
    EXPECT_TRUE(description.empty());
    // The reference has no value at all here, unlike after a clear, which puts the default PIN in
    // place.
    EXPECT_TRUE(target.sim->ReferenceValue(Varnock::kReferencePin).empty());
}

// Registration has no rollback: a fault leaves the earlier steps on the token. The order of the
// steps makes this harmless, since the parts that mark the token as registered come last, and a
// second registration can finish the work.
TEST_F(MasterFixture, ATransferFailingHalfWayLeavesTheEarlierSteps) {
    // Where the fourth transfer (key 08) falls, from a full run of a twin pair.
    SimToken& twinMaster = Add(0x81, 701);
    SimToken& twin = AddBlank(kOrdinary, 702);
    SimToken& master = Add(0x81, 703);
    SimToken& target = AddBlank(kOrdinary, 704);
    // The position is counted in this trace, so commands sent before the registration must not be
    // in it.
    twinMaster.sim->ClearTrace();
    ASSERT_EQ(Register(twinMaster, twin), 0);
    size_t at = 0;
    int seen = 0;
    const auto trace = twinMaster.sim->Trace();
    for (size_t i = 0; i < trace.size() && seen < 4; ++i) {
        // A transfer is recognized by 0xEC in the second byte of the inner command, its
        // instruction byte. The position counts from one, so the command at index i is number i +
        // 1.
        if (trace[i].inner.size() > 1 && trace[i].inner[1] == 0xEC && ++seen == 4) at = i + 1;
    }
    // With fewer than four transfers found, the position would stay 0 and the fault would not test
    // what it should.
    ASSERT_EQ(seen, 4);

    // The second pair has the same kinds and starting state as the twins, so its registration
    // sends the same commands and the same number falls on key 08. The status 6A88 reports
    // referenced data that was not found.
    master.sim->FailCommand(at, 0x6A88);
    EXPECT_EQ(Register(master, target), Varnock::kTokenNotProvisioned);
    // Keys 05, its own and 07 arrived; 08 and 09 did not; the management
    // information lacks blob 83 and no stored identifier was written.
    EXPECT_FALSE(target.Key(Varnock::kKeyId05).empty());
    EXPECT_FALSE(target.OwnKey().empty());
    EXPECT_FALSE(target.Key(Varnock::kKeyId07).empty());
    EXPECT_TRUE(target.Key(Varnock::kKeyId08).empty());
    EXPECT_TRUE(target.Key(Varnock::kKeyId09).empty());
    // Without blob 83 the token does not count as registered, so the modify below is refused as it
    // would be for a stranger's token.
    EXPECT_EQ(target.Info().blob83, Varnock::AbsentRegistrationBlob());
    std::vector<uint8_t> stored;
    EXPECT_FALSE(target.sim->DataObject(Varnock::kTagStoredId, stored));
    TokenOperationRequest modify;
    EXPECT_EQ(Apply(master, target, modify), Varnock::kTokenRightsMissing);

    // Registering again starts from the beginning and completes.
    ASSERT_EQ(Register(master, target), 0);
    EXPECT_TRUE(Varnock::IsRegisteredTo(target.Info(), master.Id()));
}

// The target sits in no reader of the service and is reached only through a callback, so the
// operation must send the target's commands through the given connection.
TEST_F(MasterFixture, ATokenReachedThroughTheTransportHookIsRegistered) {
    SimToken& master = Add(0x81, 801);
    // Declared before the connection and therefore destroyed after it, because the connection
    // holds a plain pointer to it.
    Testkit::TokenSimulator remote(Varnock::MakeTokenId(802, kOrdinary));
    Varnock::CardConnection far;
    far.transportHook = Testkit::SimulatorTransportHook;
    far.hookUser = &remote;
    // The operation expects a connection on which the applet is already selected.
    ASSERT_EQ(far.SelectApplet(), 0);
    Varnock::TokenOperationRequest request;
    request.type = Varnock::kOperationRegister;
    ASSERT_EQ(far.ApplyOperation(*master.card, request), 0);
    std::vector<uint8_t> content;
    // There is no fixture token around this simulator, so its information is fetched and decoded
    // by hand.
    ASSERT_TRUE(remote.DataObject(Varnock::kTagManagementInfo, content));
    EXPECT_TRUE(Varnock::IsRegisteredTo(Varnock::DecodeManagementInfo(content), master.Id()));
}

// Every Master operation corrects the factory flash layout it finds; a
// correction that fails is reported, a token without a layout has nothing to
// correct.
TEST_F(MasterFixture, AFailedFlashLayoutCorrectionIsReported) {
    struct Row {
        const char* name;
        bool registered;  // a modify of a registered token, else a registration
        bool layout;
        bool failWrite;
        bool ok;
    };
    const Row rows[] = {
        {"registration, no layout", false, false, false, true},
        {"registration, layout corrected", false, true, false, true},
        {"registration, correction refused", false, true, true, false},
        {"modify, no layout", true, false, false, true},
        {"modify, layout corrected", true, true, false, true},
        {"modify, correction refused", true, true, true, false},
    };
    uint32_t serial = 600;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimToken& master = Add(0x81, ++serial);
        SimToken& target = AddBlank(kOrdinary, ++serial);
        if (row.registered) {
            ASSERT_EQ(Register(master, target), 0);
        }
        // The layout is placed after the first registration, since that operation would already
        // have corrected it and left the modify with nothing to do.
        if (row.layout) target.sim->SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
        // Only writes to this one object fail, with 6A84, not enough memory; the rest of the
        // operation goes through.
        if (row.failWrite) target.sim->FailPutData(Varnock::kTagFlashLayout, 0x6A84);
        TokenOperationRequest modify;
        const int result = row.registered ? Apply(master, target, modify) : Register(master, target);
        // The exact code of a failed correction is left open and only printed; the rule is that it
        // must not be 0.
        EXPECT_EQ(result == 0, row.ok) << result;
        std::vector<uint8_t> layout;
        // Without the object the vector stays empty, which is what the rows without a layout
        // expect.
        target.sim->DataObject(Varnock::kTagFlashLayout, layout);
        // A refused correction must leave the factory layout whole, not partly changed, and no
        // layout may be invented where there was none.
        const std::vector<uint8_t> expected = !row.layout     ? std::vector<uint8_t>{}
                                              : row.failWrite ? Varnock::FactoryFlashLayout()
                                                              : Varnock::CorrectedFactoryFlashLayout();
        EXPECT_EQ(layout, expected);
    }
}

}  // namespace
}  // namespace TokenTests
