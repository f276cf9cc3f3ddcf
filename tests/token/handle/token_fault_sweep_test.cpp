// Every writing operation met by one fault at each of its APDUs to the token
// it changes: the card pulled, reset by another process, the command lost,
// the reply lost. Afterwards every token reads back; success is reported
// only for the clean end; a failure leaves a state the same operation, run
// again with fresh handles as a user would, brings to the clean end; no PIN
// try is lost; the other tokens plugged in are untouched.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "testkit/token_sim_features.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/flash_layout.h"
#include "token/features/credential_references.h"
#include "token/features/personalization_data.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/token_settings.h"

namespace TokenTests {
namespace {

using Fault = Testkit::SimPcsc::TransmitFault;
using Varnock::Token;
using Varnock::TokenOperationRequest;

constexpr const char* kMasterPin = "8642";
constexpr const char* kPupilPin = "1234";
constexpr const char* kNewPin = "2468";
const Varnock::TokenId kChess = Varnock::MakeTokenId(0x2030, 0x47);

// The tokens of one run, each in a reader of its own; the actor is the
// Master (or the token itself), the target the token the operation changes.
struct World {
    std::unique_ptr<Testkit::SimPcsc> service = std::make_unique<Testkit::SimPcsc>();
    std::vector<std::unique_ptr<Testkit::TokenSimulator>> sims;
    int actor = -1;
    int target = -1;
    int source = -1;  // a duplicate's source: only read
    std::string actorPin;

    Testkit::TokenSimulator& Plug(const std::string& id) {
        sims.push_back(std::make_unique<Testkit::TokenSimulator>(Varnock::ParseTokenId(id)));
        service->AddReader("Reader " + std::to_string(sims.size() - 1), sims.back().get());
        return *sims.back();
    }
    Testkit::TokenSimulator& Sim(int reader) const { return *sims[static_cast<size_t>(reader)]; }
    Testkit::TokenSimulator& Target() const { return Sim(target); }
    Varnock::ManagementInfo Info(int reader) const {
        std::vector<uint8_t> content;
        if (!Sim(reader).DataObject(Varnock::kTagManagementInfo, content)) return {};
        return Varnock::DecodeManagementInfo(content);
    }
    std::string Text(int reader, uint32_t tag) const {
        std::vector<uint8_t> content;
        Sim(reader).DataObject(tag, content);
        return std::string(content.begin(), content.end());
    }
    bool PinIs(const std::string& pin) const {
        return Target().ReferenceValue(Varnock::kReferencePin) ==
               Varnock::ReferenceCardForm(Varnock::kReferencePin, pin);
    }
    bool RegisteredToActor() const { return Varnock::IsRegisteredTo(Info(target), Sim(actor).AppletId()); }
};

// --- Tokens as the operations find them ------------------------------------

void MakeMaster(World& w) {
    Testkit::TokenSimulator& master = w.Plug("81-00-00-00-02");
    Testkit::IssueSimMasterToken(master, "Teacher", kMasterPin, "");
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    info.groups.push_back({kChess, "Chess", 1});
    master.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
    master.SetNamedKey(kChess, std::vector<uint8_t>(32, 0x30));
    w.actor = 0;
    w.actorPin = kMasterPin;
}

// A token as it leaves the factory, with a flash disk.
Testkit::TokenSimulator& PlugBlank(World& w, const std::string& id) {
    Testkit::TokenSimulator& token = w.Plug(id);
    Testkit::MakeFactorySimToken(token);
    token.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo({}));
    token.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
    token.Features().flashPresent = true;
    token.Features().flashCapacityKib = 0x400000;
    token.SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
    return token;
}

// A personalized token of someone else, plugged in last: a search that
// misses the target ends on it.
void PlugBystander(World& w) {
    Testkit::IssueSimUserToken(w.Plug("12-00-00-00-09"), "Bystander", "9753", Varnock::kLevelPin);
}

int Register(World& w, int target, TokenOperationRequest request);

// Another pupil's token, registered to the same Master, plugged in last:
// whatever the Master would do to a token it reached by mistake, it could.
void PlugRegisteredBystander(World& w) {
    PlugBlank(w, "12-00-00-00-09");
    TokenOperationRequest lock;
    lock.lockGiven = 1;
    lock.description = "Other pupil";
    lock.pin = "9753";
    ASSERT_EQ(Register(w, static_cast<int>(w.sims.size()) - 1, lock), 0);
}

// The Master, the pupil's token registered to it and personalized, and a
// bystander.
void MasterAndPupil(World& w) {
    MakeMaster(w);
    PlugBlank(w, "12-00-00-00-07");
    w.target = 1;
    TokenOperationRequest lock;
    lock.lockGiven = 1;
    lock.description = "Pupil";
    lock.pin = kPupilPin;
    ASSERT_EQ(Register(w, 1, lock), 0);
    PlugRegisteredBystander(w);
}

void MasterAndBlank(World& w) {
    MakeMaster(w);
    PlugBlank(w, "12-00-00-00-07");
    w.target = 1;
    PlugRegisteredBystander(w);
}

int Register(World& w, int target, TokenOperationRequest request) {
    Token master, token;
    if (master.SelectById(w.Sim(w.actor).AppletId()) != 0 || master.VerifyPin(w.actorPin) != 0) return -1;
    if (token.SelectById(w.Sim(target).AppletId()) != 0) return -1;
    request.type = Varnock::kOperationRegister;
    return master.ApplyOperation(request, token);
}

// --- The operations --------------------------------------------------------

struct Operation {
    const char* name;
    void (*plug)(World&);
    // Runs on handles made for the run: the actor's signed in (the target's
    // own when it is the actor), the target's selected.
    std::function<int(World&, Token& actor, Token& target)> act;
    std::function<bool(const World&)> done;
    // How a user signs in when the retry asks for it (a first
    // personalization that got as far as the description: the token counts
    // as personalized, with the new PIN and answer); 0 when done.
    int (*retrySignIn)(Token& target) = nullptr;
    // done holds only once the operation's last write is made: a failure
    // reported with it holding is wrong, unless the last reply was lost.
    bool doneOnlyAtEnd = false;
    // The operation finds out what a write whose reply was lost did.
    bool settlesLostReply = false;
    // A refused PIN is tried once more, as a user would: a first
    // personalization cut between its new PIN and that PIN's stamp spends
    // one attempt on the factory PIN, and the next verifies the new one.
    bool againAfterWrongPin = false;
};

int Apply(Token& master, Token& target, const std::function<void(TokenOperationRequest&)>& fill) {
    TokenOperationRequest request;
    fill(request);
    return master.ApplyOperation(request, target);
}

Varnock::PersonalizationData FirstPersonalization() {
    Varnock::PersonalizationData data;
    data.newPin = kNewPin;
    data.description = "Ann";
    data.questions[0] = "Door colour?";
    data.answers[0] = "blue";
    data.groupText8C = "Class 3";
    return data;
}

// An ECC key imported into a slot and a certificate stored beside it, the
// same for every run.
const std::vector<Varnock::PivSlotOperation>& PivKeyAndCertificate() {
    static const std::vector<Varnock::PivSlotOperation> operations = [] {
        Varnock::PivSlotOperation key;
        key.operation = Varnock::kPivImportKey;
        key.algorithm = Varnock::kPivEccP256;
        key.slot = 5;
        EVP_PKEY* pair = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        uint8_t point[65];
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(pair, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length);
        key.parts[Varnock::kPartEccX].assign(point + 1, point + 33);
        key.parts[Varnock::kPartEccY].assign(point + 33, point + 65);
        BIGNUM* scalar = nullptr;
        EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_PRIV_KEY, &scalar);
        key.parts[Varnock::kPartEccScalar].assign(32, 0);
        BN_bn2binpad(scalar, key.parts[Varnock::kPartEccScalar].data(), 32);
        BN_clear_free(scalar);
        EVP_PKEY_free(pair);
        Varnock::PivSlotOperation certificate;
        certificate.operation = Varnock::kPivStoreCertificate;
        certificate.slot = 5;
        certificate.certificate.assign(300, 0x30);
        return std::vector<Varnock::PivSlotOperation>{key, certificate};
    }();
    return operations;
}

std::vector<Operation> Operations() {
    return {
        {"first personalization",
         [](World& w) {
             PlugBlank(w, "12-00-00-00-07");
             w.actor = w.target = 0;
             PlugBystander(w);
         },
         [](World&, Token&, Token& t) { return t.Personalize(FirstPersonalization()); },
         [](const World& w) {
             Varnock::GroupList second;
             std::vector<uint8_t> content;
             if (w.Target().DataObject(Varnock::kTagSecondGroupList, content))
                 second = Varnock::DecodeGroupList(content);
             return w.PinIs(kNewPin) && w.Text(0, Varnock::kTagDescription) == "Ann" &&
                    second.text8C == "Class 3";
         },
         [](Token& t) {
             const int pin = t.VerifyPin(kNewPin);
             return pin != 0 ? pin : t.VerifySecurityAnswer("blue", 1);
         },
         true, false, true},
        {"PIN change",
         [](World& w) {
             Testkit::IssueSimUserToken(w.Plug("12-00-00-00-07"), "Ann", kPupilPin, Varnock::kLevelPin);
             w.actor = w.target = 0;
             w.actorPin = kPupilPin;
             PlugBystander(w);
         },
         [](World&, Token&, Token& t) {
             Varnock::PersonalizationData data;
             data.newPin = kNewPin;
             return t.Personalize(data);
         },
         [](const World& w) { return w.PinIs(kNewPin); },
         nullptr,
         true,
         true},
        {"register", MasterAndBlank,
         [](World&, Token& m, Token& t) { return Apply(m, t, [](auto& r) { r.type = Varnock::kOperationRegister; }); },
         [](const World& w) {
             std::vector<uint8_t> layout;
             return w.RegisteredToActor() && w.Target().DataObject(Varnock::kTagFlashLayout, layout) &&
                    layout == Varnock::CorrectedFactoryFlashLayout();
         }},
        {"register with a new flash layout", MasterAndBlank,
         [](World&, Token& m, Token& t) {
             return Apply(m, t, [](auto& r) {
                 r.type = Varnock::kOperationRegister;
                 r.flashGiven = 1;
                 r.newLayout = 1;
                 r.privateSizeMib = 16;
             });
         },
         [](const World& w) {
             Token t;
             return w.RegisteredToActor() && t.SelectById(w.Target().AppletId()) == 0 &&
                    t.GetInfo(Varnock::kInfoFlash).flashPartition == 16;
         }},
        {"duplicate with three tokens plugged",
         [](World& w) {
             MasterAndPupil(w);
             PlugBlank(w, "12-00-00-00-08");
             w.source = 1;
             w.target = 3;
         },
         [](World& w, Token& m, Token& t) {
             Token source;
             if (source.SelectById(w.Sim(w.source).AppletId()) != 0) return -1;
             Varnock::TokenInfo info =
                 source.GetInfo(Varnock::kInfoBasic | Varnock::kInfoManagement | Varnock::kInfoKeyBlobs);
             if (!info.valid) return -1;
             return Apply(m, t, [&](auto& r) {
                 r.type = Varnock::kOperationDuplicate;
                 r.sourceId = info.storedId;
                 r.sourceBlobs = info.registrationBlobs;
             });
         },
         [](const World& w) {
             std::vector<uint8_t> stored;
             return w.Target().DataObject(Varnock::kTagStoredId, stored) &&
                    stored == Varnock::TokenIdToBytes(w.Sim(w.source).AppletId()) &&
                    w.Info(w.target).blob84 == w.Info(w.source).blob84;
         }},
        {"modify settings and model", MasterAndPupil,
         [](World&, Token& m, Token& t) {
             return Apply(m, t, [](auto& r) {
                 r.settingsGiven = 1;
                 r.securityLevel = 9;
                 r.modelGiven = 1;
                 r.modelName = "Pupil model";
             });
         },
         [](const World& w) {
             const Varnock::ManagementInfo info = w.Info(w.target);
             return w.RegisteredToActor() && info.securityLevel == 9 && info.modelName == "Pupil model";
         }},
        {"group distribution", MasterAndPupil,
         [](World&, Token& m, Token& t) {
             return Apply(m, t, [](auto& r) {
                 r.type = Varnock::kOperationDistributeGroups;
                 r.groups.push_back({kChess, "Chess", 1});
             });
         },
         [](const World& w) {
             return w.RegisteredToActor() && Varnock::HasGroup(w.Info(w.target).groups, kChess);
         }},
        {"clear with a third token plugged", MasterAndPupil,
         [](World&, Token& m, Token& t) { return Apply(m, t, [](auto& r) { r.type = Varnock::kOperationClear; }); },
         [](const World& w) {
             const Varnock::ManagementInfo info = w.Info(w.target);
             return info.valid && info.blob84 == Varnock::AbsentRegistrationBlob();
         }},
        {"lock with a third token plugged", MasterAndPupil,
         [](World&, Token& m, Token& t) {
             return Apply(m, t, [](auto& r) {
                 r.lockGiven = 1;
                 r.description = "Locked";
                 r.pin = kNewPin;
             });
         },
         [](const World& w) { return w.PinIs(kNewPin) && w.Text(w.target, Varnock::kTagDescription) == "Locked"; }},
        {"flash attributes", MasterAndPupil,
         [](World&, Token& m, Token& t) {
             return Apply(m, t, [](auto& r) {
                 r.flashGiven = 1;
                 r.privateSizeMib = 16;
                 r.flashAttribute1 = 1;
                 r.flashAttribute2 = 1;
                 r.flashAttribute3 = 1;
             });
         },
         [](const World& w) {
             Token t;
             if (t.SelectById(w.Target().AppletId()) != 0) return false;
             const Varnock::TokenInfo info = t.GetInfo(Varnock::kInfoFlash);
             return info.flashAttributes[1] == 1 && info.flashAttributes[2] == 1;
         }},
        {"PIV key and certificate", MasterAndPupil,
         [](World&, Token& m, Token& t) {
             TokenOperationRequest request;
             request.pivSlotOperations = PivKeyAndCertificate();
             return m.ApplyOperation(request, t);
         },
         [](const World& w) {
             // Numbers compared without leading zeros, as the card keeps them.
             auto stripped = [](std::vector<uint8_t> number) {
                 while (!number.empty() && number.front() == 0) number.erase(number.begin());
                 return number;
             };
             const auto& given = PivKeyAndCertificate()[0].parts[Varnock::kPartEccScalar];
             bool keyHeld = false;
             for (const auto& [reference, held] : w.Target().Features().pivKeys) {
                 auto scalar = held.parts.find("s");
                 keyHeld = keyHeld || (scalar != held.parts.end() && stripped(scalar->second) == stripped(given));
             }
             Token t;
             return keyHeld && t.SelectById(w.Target().AppletId()) == 0 &&
                    t.GetInfo(Varnock::kInfoPiv).certificates == 1;
         }},
        {"group rename on a Master",
         [](World& w) {
             MakeMaster(w);
             Varnock::GroupList second;
             second.text8C = "Class 3";
             w.Sim(0).SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(second));
             w.target = 0;
             PlugBystander(w);
         },
         [](World&, Token& m, Token&) { return m.WriteGroupNames({{kChess, "Chess club", 1}}); },
         [](const World& w) {
             std::vector<uint8_t> content;
             w.Target().DataObject(Varnock::kTagSecondGroupList, content);
             const Varnock::GroupList second = Varnock::DecodeGroupList(content);
             return second.text8C == "Class 3" && second.groups.size() == 1 &&
                    second.groups[0].name == "Chess club";
         },
         nullptr,
         true},
        {"offline use",
         [](World& w) {
             Testkit::TokenSimulator& token = w.Plug("12-00-00-00-07");
             Testkit::IssueSimUserToken(token, "Ann", kPupilPin, 0x11);
             Varnock::ManagementInfo info;
             info.securityLevel = 0x11;
             info.offlineDeadline = 4102444800;  // 2100
             info.maxOfflineUses = 5;
             token.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
             Platform::SecureBytes reference;
             ASSERT_EQ(Varnock::LoadTokenSetting(Varnock::kSettingOfflineReference, 32, reference), 0);
             token.SetReference(Varnock::OfflineReference(token.Version()),
                                Testkit::Bytes(reference.begin(), reference.end()));
             w.actor = w.target = 0;
             w.actorPin = kPupilPin;
             PlugBystander(w);
             // Two uses counted already.
             Token t;
             ASSERT_EQ(t.SelectById(token.AppletId()), 0);
             Varnock::TokenSession session(t, 0);
             ASSERT_EQ(t.State().card.WriteOfflineUseCount(2), 0);
         },
         [](World&, Token&, Token& t) { return t.AuthorizeOfflineUse(0); },
         [](const World& w) {
             // Counted once more (a use lost to a fault may count too),
             // never counted from nothing again.
             Token t;
             if (t.SelectById(w.Target().AppletId()) != 0) return false;
             Varnock::TokenSession session(t, 0);
             const int32_t count = t.State().card.ReadOfflineUseCount();
             return count >= 3 && count <= 5;
         }},
    };
}

// --- The sweep -------------------------------------------------------------

struct SweepRun {
    std::unique_ptr<World> world;
    int result = -1;
    int transmissions = 0;
    std::vector<std::string> stored;  // each token as the operation began
};

// Copies of the tokens of `from`, each in a reader of a new service.
std::unique_ptr<World> CopyOf(const World& from) {
    auto w = std::make_unique<World>();
    for (const auto& sim : from.sims) {
        auto copy = std::make_unique<Testkit::TokenSimulator>(sim->AppletId(), sim->Version());
        copy->CopyStoredFrom(*sim);
        w->service->AddReader("Reader " + std::to_string(w->sims.size()), copy.get());
        w->sims.push_back(std::move(copy));
    }
    w->actor = from.actor;
    w->target = from.target;
    w->source = from.source;
    w->actorPin = from.actorPin;
    return w;
}

// On copies of the operation's tokens: signs the actor in with fresh
// handles, arms the fault (k 0: none) at the target's k-th APDU and runs the
// operation.
SweepRun RunOnce(const Operation& op, const World& start, int k, Fault fault) {
    SweepRun run;
    run.world = CopyOf(start);
    World& w = *run.world;
    auto actor = std::make_unique<Token>();
    auto target = std::make_unique<Token>();
    EXPECT_EQ(actor->SelectById(w.Sim(w.actor).AppletId()), 0);
    if (!w.actorPin.empty()) {
        EXPECT_EQ(actor->VerifyPin(w.actorPin), 0);
    }
    EXPECT_EQ(target->SelectById(w.Target().AppletId()), 0);
    Token& targetHandle = w.actor == w.target ? *actor : *target;
    for (const auto& sim : w.sims) run.stored.push_back(sim->Stored());
    const int before = w.service->Transmissions(w.target);
    if (k > 0) w.service->FaultAtTransmit(w.target, k, fault);
    run.result = op.act(w, *actor, targetHandle);
    w.service->FaultAtTransmit(w.target, 0, fault);
    run.transmissions = w.service->Transmissions(w.target) - before;
    return run;
}

// The same operation again on the same tokens, with fresh handles.
int Retry(const Operation& op, World& w) {
    Token actor, target;
    if (actor.SelectById(w.Sim(w.actor).AppletId()) != 0) return -1;
    if (!w.actorPin.empty() && actor.VerifyPin(w.actorPin) != 0) return -1;
    if (target.SelectById(w.Target().AppletId()) != 0) return -1;
    Token& targetHandle = w.actor == w.target ? actor : target;
    int result = op.act(w, actor, targetHandle);
    if (result == Varnock::kTokenRightsMissing && op.retrySignIn && op.retrySignIn(targetHandle) == 0)
        result = op.act(w, actor, targetHandle);
    if (result == Varnock::kTokenWrongPin && op.againAfterWrongPin) result = op.act(w, actor, targetHandle);
    return result;
}

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::kPull: return "pulled";
        case Fault::kReset: return "reset";
        case Fault::kLostBefore: return "command lost";
        case Fault::kLostAfter: return "reply lost";
    }
    return "";
}

class TokenFaultSweep : public ::testing::TestWithParam<size_t> {};

// One test for each operation of the table, so that they can run side by side.
TEST_P(TokenFaultSweep, SurvivesOneFaultAtEachOfItsApdus) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    const std::vector<Operation> operations = Operations();
    {
        const Operation& op = operations[GetParam()];
        SCOPED_TRACE(op.name);
        World start;  // the tokens as the operation finds them, built once
        op.plug(start);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SweepRun clean = RunOnce(op, start, 0, Fault::kReset);
        ASSERT_EQ(clean.result, 0);
        ASSERT_TRUE(op.done(*clean.world));
        ASSERT_GT(clean.transmissions, 0);
        clean.world.reset();

        for (Fault fault : {Fault::kPull, Fault::kReset, Fault::kLostBefore, Fault::kLostAfter}) {
            for (int k = 1; k <= clean.transmissions; ++k) {
                SCOPED_TRACE(std::string(FaultName(fault)) + " at APDU " + std::to_string(k));
                SweepRun faulted = RunOnce(op, start, k, fault);
                World& f = *faulted.world;
                if (fault == Fault::kPull) f.service->InsertCard(f.target, &f.Target());
                for (size_t i = 0; i < f.sims.size(); ++i) {
                    if (static_cast<int>(i) == f.actor || static_cast<int>(i) == f.target) continue;
                    EXPECT_EQ(f.sims[i]->Stored(), faulted.stored[i]) << "token " << i << " changed";
                }

                // Every token reads back with a fresh handle.
                for (const auto& sim : f.sims) {
                    Token reader;
                    ASSERT_EQ(reader.SelectById(sim->AppletId()), 0);
                    EXPECT_TRUE(reader.GetInfo(Varnock::kInfoBasic | Varnock::kInfoDescription).valid);
                }
                if (faulted.result == 0) {
                    EXPECT_TRUE(op.done(f)) << "success reported for an unfinished operation";
                } else if (op.done(f)) {
                    // Only a lost reply leaves the program unable to know.
                    if (op.doneOnlyAtEnd) {
                        EXPECT_TRUE(fault == Fault::kLostAfter && !op.settlesLostReply)
                            << "failure reported for a finished operation";
                    }
                } else {
                    EXPECT_EQ(Retry(op, f), 0) << "the retry does not finish (fault result " << faulted.result
                                               << ")";
                    EXPECT_TRUE(op.done(f));
                }
                EXPECT_EQ(f.Target().TriesLeft(Varnock::kReferencePin), 3) << "a PIN try lost";
            }
        }
    }
}

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A thousand handles opened, signed in, read and closed, every seventh met
// by one of the faults half-way: no context, card handle or descriptor stays.
TEST(TokenHandleFaults, AThousandHandlesLeaveNothingBehind) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    World w;
    Testkit::IssueSimUserToken(w.Plug("12-00-00-00-07"), "Ann", kPupilPin, Varnock::kLevelPin);
    PlugBystander(w);
    const size_t descriptors = OpenDescriptors();
    const Fault faults[] = {Fault::kPull, Fault::kReset, Fault::kLostBefore, Fault::kLostAfter};
    for (int i = 0; i < 1000; ++i) {
        const bool faulted = i % 7 == 0;
        const Fault fault = faults[(i / 7) % 4];
        {
            Token token;
            ASSERT_EQ(token.SelectById(w.Sim(0).AppletId()), 0);
            if (faulted) w.service->FaultAtTransmit(0, 1 + i % 5, fault);
            const int verified = token.VerifyPin(kPupilPin);
            const Varnock::TokenInfo info = token.GetInfo(Varnock::kInfoDescription | Varnock::kInfoManagement);
            if (!faulted) {
                ASSERT_EQ(verified, 0);
                ASSERT_TRUE(info.valid);
            }
        }
        w.service->FaultAtTransmit(0, 0, fault);
        if (faulted && fault == Fault::kPull) w.service->InsertCard(0, &w.Sim(0));
        ASSERT_EQ(w.service->OpenHandles(), 0) << i;
        ASSERT_EQ(w.service->OpenContexts(), 0) << i;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(w.Sim(0).TriesLeft(Varnock::kReferencePin), 3);
}

INSTANTIATE_TEST_SUITE_P(Operations, TokenFaultSweep, ::testing::Range<size_t>(0, Operations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (char c : std::string(Operations()[info.param].name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace TokenTests
