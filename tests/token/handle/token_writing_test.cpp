// The handle's writing operations on simulated tokens: personalization and
// PIN change, rights and refusals, group names, and the Master operations
// through handles, locally and through the card transport hook.
#include <gtest/gtest.h>

#include "tests/token/handle_fixture.h"
#include "testkit/token_sim_features.h"
#include "testkit/token_sim_master.h"
#include "token/features/flash_layout.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/features/personalization_data.h"
#include "token/master/remote_transport.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace TokenTests {
namespace {

using Varnock::PersonalizationData;

// Sets the new PIN and leaves the other fields empty. On a personalized token the tests use this
// as a plain PIN change.
PersonalizationData NewPin(const std::string& pin) {
    PersonalizationData data;
    data.newPin = pin;
    return data;
}

class TokenWritingTest : public HandleFixture {
protected:
    // A factory-fresh token: the factory PIN and the no-answer value of the
    // test deployment.
    static void Factory(Testkit::TokenSimulator& token) { Testkit::MakeFactorySimToken(token); }
};

// Follows a token from its factory state through a first personalization and then a PIN change,
// looking into the simulator after each step to see what was really written.
TEST_F(TokenWritingTest, PersonalizationThenTheNewPinVerifies) {
    Testkit::TokenSimulator& token = Plug("12-00-00-00-07");
    Factory(token);
    Varnock::Token& h = Handle();
    ASSERT_EQ(h.SelectById(token.AppletId()), 0);

    PersonalizationData data;
    data.newPin = "2468";
    data.description = "Pupil";
    data.groupText8C = "pupil@example.org";
    ASSERT_EQ(h.Personalize(data), 0);
    std::vector<uint8_t> question;
    // No questions were given, so the first question's object must hold the fixed no-questions
    // text instead of staying empty.
    ASSERT_TRUE(token.DataObject(0x5FC503, question));
    EXPECT_EQ(question, Bytes(Varnock::kNoQuestionsText));
    // The matching answer reference gets the deployment's no-answer value, in the card form for
    // answers. That form takes 0xA2, where the PIN's takes 0x80.
    EXPECT_EQ(token.ReferenceValue(AnswerRef(token, 1)), Varnock::ReferenceCardForm(0xA2, "NOANSWER"));
    std::vector<uint8_t> list;
    ASSERT_TRUE(token.DataObject(Varnock::kTagSecondGroupList, list));
    // The text given as groupText8C ends up in the second group list, not in an object of its own.
    EXPECT_EQ(Varnock::DecodeGroupList(list).text8C, "pupil@example.org");
    // Personalizing replaces the PIN and leaves the handle without the PIN right, so the caller
    // has to verify the new PIN before going on.
    EXPECT_EQ(h.GetInfo(0).rights & Varnock::kRightPin, 0);  // verified anew
    ASSERT_EQ(h.VerifyPin("2468"), 0);

    // A PIN change keeps the new PIN, so the next session spends no try.
    ASSERT_EQ(h.Personalize(NewPin("1357")), 0);
    EXPECT_EQ(token.ReferenceValue(Varnock::kReferencePin), Varnock::ReferenceCardForm(0x80, "1357"));
    std::vector<uint8_t> stamp;
    EXPECT_TRUE(token.DataObject(Varnock::kTagPinTimeStamp, stamp));
    {
        // No VerifyPin comes before this session: the handle already holds "1357" from the change
        // and presents it itself.
        Varnock::TokenSession session(h, Varnock::kRightPin);
        EXPECT_EQ(session.Result(), 0);
    }
    EXPECT_EQ(token.TriesLeft(Varnock::kReferencePin), 3);
}

// A new token's PIN is the factory PIN, or the new one where a first
// personalization was cut after setting it; each attempt verifies one of
// them, so an attempt costs at most one try, and a token whose PIN was set
// elsewhere blocks after its three tries, not sooner.
TEST_F(TokenWritingTest, EachFirstPersonalizationAttemptSpendsAtMostOneTry) {
    // The result of one call and the tries left on the token after it, so each row spells out the
    // whole course of its attempts.
    struct Attempt {
        int result;
        int triesLeft;
    };
    struct Row {
        const char* name;
        const char* pin;  // held by the token
        bool stamp;       // the PIN's time stamp is there
        std::vector<Attempt> attempts;
    };
    // Without a stamp the first attempt uses the factory PIN and the next one the new PIN; with a
    // stamp the order is reversed. So the new PIN of a cut attempt costs one try without a stamp
    // ({10, 2}, then {0, 3}) and none with it. A PIN set elsewhere matches neither, runs down 2,
    // 1, 0 and then gives 4 for the blocked PIN.
    const Row rows[] = {
        {"a PIN set elsewhere", "9753", false, {{10, 2}, {10, 1}, {10, 0}, {4, 0}}},
        {"a PIN set elsewhere, stamped", "9753", true, {{10, 2}, {10, 1}, {10, 0}, {4, 0}}},
        {"the new PIN of a cut attempt", "2468", false, {{10, 2}, {0, 3}}},
        {"the new PIN of a cut attempt, stamped", "2468", true, {{0, 3}}},
        {"the factory PIN, stamped", "12345678", true, {{10, 2}, {0, 3}}},
    };
    PersonalizationData data;
    data.newPin = "2468";
    data.description = "Pupil";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row begins with a restart and a new token, so tries spent in one row do not count
        // in the next.
        Restart();
        Testkit::TokenSimulator& token = Plug("12-00-00-00-0C");
        Factory(token);
        // Has to come after Factory, which sets the factory PIN and would otherwise overwrite the
        // PIN of this row.
        SetPin(token, row.pin);
        if (row.stamp) {
            // The stamp is written through a handle of its own, which goes out of scope before the
            // handle under test selects the token. What the tested handle learns about the stamp
            // must therefore come from the token.
            Varnock::Token writer;
            ASSERT_EQ(writer.SelectById(token.AppletId()), 0);
            ASSERT_EQ(writer.VerifyPin(row.pin), 0);
            Varnock::TokenSession session(writer, 0);
            ASSERT_EQ(writer.State().card.PutTimeStamp(1), 0);
        }
        Varnock::Token& h = Handle();
        ASSERT_EQ(h.SelectById(token.AppletId()), 0);
        // One handle makes the row's attempts one after another. The tries are checked after each
        // of them, so an attempt that presented two PINs would show as a drop of two.
        for (const Attempt& attempt : row.attempts) {
            EXPECT_EQ(h.Personalize(data), attempt.result);
            EXPECT_EQ(token.TriesLeft(Varnock::kReferencePin), attempt.triesLeft);
        }
        // Rows that end in success must leave the new PIN on the token. The others end blocked and
        // have no final PIN to check.
        if (row.attempts.back().result == 0) {
            EXPECT_EQ(token.ReferenceValue(Varnock::kReferencePin), Varnock::ReferenceCardForm(0x80, "2468"));
        }
    }
}

// Each row breaks one rule: 5 stands for a PIN that is too short, 3 for a missing right. The token
// is already personalized, so neither the factory PIN nor the first-time path plays a part.
TEST_F(TokenWritingTest, PersonalizationRefusals) {
    struct Row {
        const char* name;
        bool personalized;
        bool pinVerified;
        PersonalizationData data;
        int expected;
    };
    // Has a description, a question and its answer but no new PIN. With the PIN verified and the
    // security answer not, this is still refused, so the PIN alone is not enough to replace these.
    PersonalizationData full;
    full.description = "Pupil";
    full.questions[0] = "Pet?";
    full.answers[0] = "tabby";
    const Row rows[] = {
        {"a PIN of three characters", true, true, NewPin("123"), 5},
        {"a PIN change without the PIN", true, false, NewPin("1357"), 3},
        {"a full personalization without the answer", true, true, full, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        Testkit::TokenSimulator& token = Plug("12-00-00-00-08");
        // Sets the token up directly in the simulator with PIN 2468, which is what the check at
        // the end of the row expects to find unchanged.
        Personalize(token, "Pupil", "2468");
        Varnock::Token& h = Handle();
        ASSERT_EQ(h.SelectById(token.AppletId()), 0);
        if (row.pinVerified) {
            ASSERT_EQ(h.VerifyPin("2468"), 0);
        }
        token.ClearTrace();
        EXPECT_EQ(h.Personalize(row.data), row.expected);
        // A refusal must change nothing, so the old PIN is still the one stored.
        EXPECT_EQ(token.ReferenceValue(Varnock::kReferencePin), Varnock::ReferenceCardForm(0x80, "2468"));
    }
}

TEST_F(TokenWritingTest, FlashModeIsResetOnlyWhenNotNormal) {
    struct Row {
        const char* name;
        bool flash;
        uint8_t mode;  // as the token keeps it
        int expected;
        bool modeCommand;
    };
    // Three cases: without a flash disk the call reports that it is not supported, in normal mode
    // it succeeds without a mode command, and with mode 2 it sends one and the mode returns to 0.
    const Row rows[] = {
        {"no flash disk", false, 0, Varnock::kTokenNotSupported, false},
        {"normal mode", true, 0, 0, false},
        {"a partition's mode", true, 2, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        Testkit::TokenSimulator& token = Plug("12-00-00-00-0B");
        token.Features().flashPresent = row.flash;
        // 0x400000 KiB is 4,194,304 KiB, or 4 GiB.
        token.Features().flashCapacityKib = 0x400000;
        token.Features().flashMode = row.mode;
        token.SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
        ASSERT_EQ(Handle().SelectById(token.AppletId()), 0);
        // Selecting has already sent commands. Clearing the trace limits the search below to what
        // ResetFlashMode sends.
        token.ClearTrace();
        EXPECT_EQ(Handle().ResetFlashMode(), row.expected);
        bool sent = false;
        for (const Testkit::TraceEntry& e : token.Trace()) {
            // A command sent through a secure channel is wrapped, and its plain form is then in
            // inner. Looking only at the outer bytes would miss a wrapped mode command.
            const Testkit::Bytes& h = e.inner.empty() ? e.command : e.inner;
            // Byte 1 of an APDU is the instruction and byte 2 its first parameter. Commands 0xEF
            // with parameter 0x03 are not counted, so one of those does not make the normal-mode
            // row fail.
            sent = sent || (h.size() > 2 && h[1] == 0xEF && h[2] != 0x03);
        }
        EXPECT_EQ(sent, row.modeCommand);
        EXPECT_EQ(token.Features().flashMode, 0);
    }
}

// The selected token is an ordinary one, and writing group names to it gives kTokenAbsent, the
// same code an operation gets when its acting handle has no Master.
TEST_F(TokenWritingTest, GroupNamesOnlyOnAMaster) {
    Testkit::TokenSimulator& token = Plug("12-00-00-00-09");
    Varnock::Token& h = Handle();
    ASSERT_EQ(h.SelectById(token.AppletId()), 0);
    EXPECT_EQ(h.WriteGroupNames({{Varnock::MakeTokenId(5, 0x47), "Art", 1}}), Varnock::kTokenAbsent);
}

// A relay call with a null buffer is used as the probe. It is refused while no session is open;
// inside one it succeeds and takes back the verified state of the PIN.
TEST_F(TokenWritingTest, RelayNeedsAnOpenSession) {
    Testkit::TokenSimulator& token = Plug("12-00-00-00-0A");
    SetPin(token, "2468");
    Varnock::Token& h = Handle();
    ASSERT_EQ(h.SelectById(token.AppletId()), 0);
    EXPECT_EQ(h.RelayApdu(nullptr, 0, nullptr, nullptr), Varnock::kTokenAbsent);
    // Verifying lets the handle open a session with the PIN right. The session below is what makes
    // the relay available.
    ASSERT_EQ(h.VerifyPin("2468"), 0);
    Varnock::TokenSession session(h, Varnock::kRightPin);
    // Checked first so that the change after the relay call can be put down to that call.
    EXPECT_TRUE(token.ReferenceVerified(Varnock::kReferencePin));
    EXPECT_EQ(h.RelayApdu(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_FALSE(token.ReferenceVerified(Varnock::kReferencePin));
}

// A Master and a target, each with its handle.
class HandleMasterTest : public HandleFixture {
protected:
    // Plugs in the Master first and the target second, and ends with both selected and the
    // Master's PIN verified. An ASSERT that fails here leaves this function but not the calling
    // test.
    void Pair() {
        Testkit::TokenSimulator& master = Plug("81-00-00-00-02");
        master.SetDataObject(Varnock::kTagDescription, Bytes("Teacher"));
        Varnock::ManagementInfo info;
        info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
        // The Everyone group is part of the Master's own management information, so the Master has
        // a group to pass on when it registers a target.
        SetManagement(master, info);
        Testkit::TokenSimulator& target = Plug("12-00-00-00-03");
        // As from the factory: empty management information and group lists.
        SetManagement(target, {});
        target.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
        target.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList({}));
        SetPin(master, "8642");
        ASSERT_EQ(Handle().SelectById(master.AppletId()), 0);
        ASSERT_EQ(Handle().VerifyPin("8642"), 0);
        target_ = std::make_unique<Varnock::Token>();
        ASSERT_EQ(target_->SelectById(target.AppletId()), 0);
    }
    // The two accessors rely on the order in Pair: tokens[0] is the Master and tokens[1] the
    // target. Plugging in another token before them would shift both.
    Testkit::TokenSimulator& Master() { return *tokens[0]; }
    Testkit::TokenSimulator& Target() { return *tokens[1]; }
    Varnock::Token& TargetHandle() { return *target_; }
    void TearDown() override {
        // The hook is set through a free function and not on a handle, so it would outlive the
        // test. It is removed before the target handle it is given goes away, and that handle goes
        // before the base class takes down the service.
        Varnock::SetRemoteApduHook(nullptr);
        target_.reset();
        HandleFixture::TearDown();
    }

    std::unique_ptr<Varnock::Token> target_;  // made once the service stands
};

// Walks through registration with both tokens on the same computer: status before, the operation,
// status after, and then the same questions through second handles.
TEST_F(HandleMasterTest, RegisteringThroughTheHandles) {
    Pair();
    std::string text;
    // A Master asked about itself gives kTokenAbsent and the text "N/A", which differs from the
    // text for a target that is not registered yet.
    EXPECT_EQ(Handle().GetRegistrationStatus(Handle(), &text), Varnock::kTokenAbsent);
    EXPECT_EQ(text, "N/A");
    EXPECT_NE(Handle().GetRegistrationStatus(TargetHandle(), &text), 0);
    EXPECT_EQ(text, "Not yet registered");

    Varnock::TokenOperationRequest request;
    request.type = Varnock::kOperationRegister;
    ASSERT_EQ(Handle().ApplyOperation(request, TargetHandle()), 0);
    EXPECT_EQ(Handle().GetRegistrationStatus(TargetHandle(), &text), 0);
    EXPECT_EQ(text, "Currently registered (Teacher)");
    // The roles are swapped here: the acting handle must hold a Master, so an ordinary token
    // cannot register one.
    EXPECT_EQ(TargetHandle().ApplyOperation(request, Handle()), Varnock::kTokenAbsent);  // not a Master

    // One token through two handles: a second handle on the target answers
    // as the first; a second handle on the Master is the same token.
    Varnock::Token otherTarget;
    ASSERT_EQ(otherTarget.SelectById(Target().AppletId()), 0);
    EXPECT_EQ(Handle().GetRegistrationStatus(otherTarget, &text), 0);
    EXPECT_EQ(text, "Currently registered (Teacher)");
    // What counts is the token and not the handle object. A different handle on the Master is
    // still the Master itself, so it gets the same "N/A" as above.
    Varnock::Token otherMaster;
    ASSERT_EQ(otherMaster.SelectById(Master().AppletId()), 0);
    EXPECT_EQ(Handle().GetRegistrationStatus(otherMaster, &text), Varnock::kTokenAbsent);
    EXPECT_EQ(text, "N/A");
    // Reads the list straight from the simulator, so the comparison does not depend on what a
    // handle may have kept.
    auto groupsOf = [](const Testkit::TokenSimulator& token) {
        Testkit::Bytes content;
        token.DataObject(Varnock::kTagSecondGroupList, content);
        return content;
    };
    const Testkit::Bytes groupsBefore = groupsOf(Master());
    Varnock::TokenOperationRequest addGroup;
    addGroup.groups.push_back({Varnock::MakeTokenId(0x300), "Chess", 1});
    // Applying an operation to the Master itself is refused through a second handle too, and the
    // list must be byte for byte what it was before.
    EXPECT_EQ(Handle().ApplyOperation(addGroup, otherMaster), Varnock::kTokenAbsent);
    EXPECT_EQ(groupsOf(Master()), groupsBefore) << "nothing written";
}

// Stands in for the server relay: the Master's APDUs go into the target
// handle on the "other computer".
int32_t RelayHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply, uint32_t* replyLength) {
    // The user pointer is the last argument of ApplyRemoteOperation, so the tests have to pass the
    // target's handle there.
    auto* target = static_cast<Varnock::Token*>(user);
    // replyLength holds the space available on the way in and the reply's length on the way out.
    // It is copied through a size_t because RelayApdu takes that type.
    size_t room = replyLength ? *replyLength : 0;
    // A null buffer is passed on without a length pointer, the same form of call that
    // RelayNeedsAnOpenSession makes directly.
    const int result = target->RelayApdu(buffer, length, reply, buffer ? &room : nullptr);
    if (replyLength) *replyLength = static_cast<uint32_t>(room);
    return result;
}

TEST_F(HandleMasterTest, ARemoteOperationThroughTheHook) {
    Pair();
    Varnock::SetRemoteApduHook(RelayHook);
    // RelayApdu refuses without an open session on the target's side, so this one has to stay open
    // for both operations below.
    Varnock::TokenSession remoteSide(TargetHandle(), 0);
    ASSERT_EQ(remoteSide.Result(), 0);

    Varnock::TokenOperationRequest request;
    request.type = Varnock::kOperationRegister;
    // Does not belong to the plugged-in target. The operation must notice that the token at the
    // other end is a different one.
    const Varnock::TokenId other = Varnock::ParseTokenId("12-00-00-00-99");
    Target().ClearTrace();
    EXPECT_EQ(Handle().ApplyRemoteOperation(request, &other, &TargetHandle()), Varnock::kTokenAbsent);
    // A header reads like "00 A4 ...", so characters 3 and 4 are the instruction. A4 is SELECT and
    // C0 is GET RESPONSE: the wrong token was identified and nothing else was sent to it.
    for (const std::string& header : Target().TraceHeaders()) {
        EXPECT_TRUE(header.substr(3, 2) == "A4" || header.substr(3, 2) == "C0") << header;
    }

    const Varnock::TokenId id = Target().AppletId();
    ASSERT_EQ(Handle().ApplyRemoteOperation(request, &id, &TargetHandle()), 0);
    std::vector<uint8_t> content;
    // Reads the target's management information from the simulator, which shows that the
    // registration arrived on the token and not just that the call returned 0.
    ASSERT_TRUE(Target().DataObject(Varnock::kTagManagementInfo, content));
    EXPECT_TRUE(Varnock::IsRegisteredTo(Varnock::DecodeManagementInfo(content), Master().AppletId()));
}

// A remote Modify of a personalized token that is not registered to the
// Master adds the Master's groups when, and only when, the token's side
// holds its security answer: the Master reads the token's security state
// through the relay before any channel between them is open.
TEST_F(HandleMasterTest, ARemoteModifyOfAnUnregisteredTokenNeedsItsAnswer) {
    Pair();
    // Gives the target a real security answer, "blue". Nothing registers it to the Master, so the
    // answer is what the Modify depends on.
    Personalize(Target(), "Ann", "1234", {"Door colour?"}, {"blue"});
    const Varnock::TokenId chess = Varnock::MakeTokenId(0x2030, 0x47);
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    info.groups.push_back({chess, "Chess", 1});
    // Replaces the management information written by Pair, which is why Everyone is listed again
    // next to Chess.
    SetManagement(Master(), info);
    // The Master also holds the key of the group it is to add, under the same identifier.
    Master().SetNamedKey(chess, std::vector<uint8_t>(32, 0x30));
    Varnock::SetRemoteApduHook(RelayHook);
    const Varnock::TokenId id = Target().AppletId();
    // Builds a new request for each call, so the refused attempt and the accepted one ask for
    // exactly the same thing. The difference in result then comes from the target's side.
    const auto modify = [&] {
        Varnock::TokenOperationRequest request;
        request.type = Varnock::kOperationModify;
        request.groups.push_back({chess, "Chess", 1});
        return Handle().ApplyRemoteOperation(request, &id, &TargetHandle());
    };
    const auto groups = [&] {
        std::vector<uint8_t> content;
        Target().DataObject(Varnock::kTagFirstGroupList, content);
        return Varnock::DecodeGroupList(content).groups;
    };
    {
        ASSERT_EQ(TargetHandle().VerifyPin("1234"), 0);
        // Lives in its own block, so it is closed before the session with the answer right is
        // opened. With the PIN alone the Modify ends in kTokenRightsMissing.
        Varnock::TokenSession pinOnly(TargetHandle(), Varnock::kRightPin);
        ASSERT_EQ(pinOnly.Result(), 0);
        EXPECT_EQ(modify(), Varnock::kTokenRightsMissing);
    }
    // The refused attempt must not have written part of the list.
    EXPECT_TRUE(groups().empty());

    ASSERT_EQ(TargetHandle().VerifySecurityAnswer("blue", 1), 0);
    // Stays open through the second Modify, so the Master finds the answer verified when it reads
    // the token's state through the relay.
    Varnock::TokenSession withAnswer(TargetHandle(), Varnock::kRightAnswer);
    ASSERT_EQ(withAnswer.Result(), 0);
    ASSERT_EQ(modify(), 0);
    const std::vector<Varnock::TokenGroup> added = groups();
    // Looks for the Chess group by identifier, so other groups in the list do not matter to this
    // check.
    EXPECT_TRUE(std::any_of(added.begin(), added.end(), [&](const Varnock::TokenGroup& g) { return g.id == chess; }));
}

}  // namespace
}  // namespace TokenTests
