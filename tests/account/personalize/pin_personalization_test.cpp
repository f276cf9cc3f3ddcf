// The working half of the PIN personalization dialog without a display: the
// checks of a new PIN and of the phone value, the worker's steps on a
// simulated token, and the message a failed step gets.
#include "account/personalize/pin_personalization.h"

#include <gtest/gtest.h>

#include "account/minidriver_policy.h"
#include "account/strings.h"
#include "tests/account/account_fixture.h"
#include "tests/account/sign_in_world.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/text.h"

namespace {

// Plugged in by every worker test below and named in its request, so the worker finds the token it
// is asked for.
const Varnock::TokenId kUser = Varnock::ParseTokenId("05-00-00-12-34");

// An empty result means the PIN is accepted; otherwise the text of one problem comes back. The row
// with PIN 2468, confirmation 1111 and old PIN 2468 breaks two rules and expects string 3147,
// which puts the old-PIN check ahead of the confirmation check. The last row repeats the old PIN
// with expired false and expects no problem.
TEST(NewPinRules, FirstProblemWins) {
    struct Row {
        const char* name;
        const char* policy;
        const char* pin;
        const char* confirmation;
        const char* old;
        bool expired;
        std::wstring expected;
    };
    const Row rows[] = {
        {"taken", "", "2468", "2468", "", false, L""},
        {"confirmation differs", "", "2468", "2469", "", false, LoadFormattedString(3112)},
        {"too short by the policy", "", "12", "12", "", false, LoadFormattedString(3110, 4)},
        // The token keeps eight bytes: a longer PIN would be cut on the card.
        {"longer than the token keeps", "PinMaxLength=20\n", "123456789", "123456789", "", false,
         LoadFormattedString(3111, 8)},
        {"expired PIN given again", "", "2468", "2468", "2468", true, LoadFormattedString(3147)},
        {"same PIN before the confirmation check", "", "2468", "1111", "2468", true,
         LoadFormattedString(3147)},
        {"same PIN on a PIN change that is not an expiry", "", "2468", "2468", "2468", false, L""},
    };
    // Lives through the whole loop, so the policy path stays redirected until the last row is
    // done.
    PolicyFolder policy;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows with an empty policy are written too, which leaves just the group heading. Without
        // that, PinMaxLength=20 of the fourth row would still be in force for the rows after it.
        policy.Write(row.policy);
        EXPECT_EQ(NewPinProblem(row.pin, row.confirmation, row.old, row.expired), row.expected);
    }
}

// A missing plus sign is added and a space joins the two parts, so 44 and +44 both give "+44 7700
// 900123". With an empty code or +1 the number stands alone.
TEST(RecoveryPhoneValue, CodeAndNumber) {
    const struct {
        const wchar_t* code;
        const char* expected;
    } rows[] = {
        {L"+44", "+44 7700 900123"}, {L"44", "+44 7700 900123"},    {L"+1", "7700 900123"},
        {L"", "7700 900123"},        {L"+353", "+353 7700 900123"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Varnock::WideToUtf8(row.code));
        EXPECT_EQ(RecoveryPhone(row.code, L"7700 900123"), row.expected);
    }
}

// A non-zero token result selects the text and is itself the code; registration result 18 comes
// through where the token result is 0. Result 10 is split further by the tries left: 2 puts the
// number into the text, while 1 and 0 have texts of their own.
TEST(PersonalizeFailure, MessageAndCode) {
    const struct {
        int tokenResult;
        int registrationResult;
        int triesLeft;
        std::wstring text;
        int code;
    } rows[] = {
        {0, 0, 0, L"", 0},
        {-2, 0, 0, LoadFormattedString(3101), -2},
        {4, 0, 0, LoadFormattedString(3116), 4},
        {10, 0, 2, LoadFormattedString(3114, 2), 10},
        {10, 0, 1, LoadFormattedString(3113), 10},
        {10, 0, 0, LoadFormattedString(3115), 10},
        {6, 0, 0, LoadFormattedString(3117), 6},
        {0, 18, 0, LoadFormattedString(3108, L"USB token"), 18},
    };
    for (const auto& row : rows) {
        // Both results in one number: the registration row traces as 18, and the three rows with
        // token result 10 all as 1000, to be told apart by their text.
        SCOPED_TRACE(row.tokenResult * 100 + row.registrationResult);
        PersonalizeRequest request;
        request.kindTerm = L"USB token";
        request.tokenResult = row.tokenResult;
        request.registrationResult = row.registrationResult;
        request.pinTriesLeft = row.triesLeft;
        // No row expects -1, so the first row also proves that the code is written when nothing
        // failed.
        int code = -1;
        EXPECT_EQ(PersonalizeFailureText(request, code), row.text);
        EXPECT_EQ(code, row.code);
    }
}

// PersonalizeThread is called directly here instead of on a thread of its own, so the request and
// the simulated token can be checked as soon as it returns.
class PersonalizeWorker : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        world = std::make_unique<SignInWorld>();
    }
    void TearDown() override {
        // The world goes before the base fixture is torn down, the reverse of the order in SetUp.
        world.reset();
        AccountServiceTest::TearDown();
    }
    // A request for the token in the reader, as the PIN page fills it.
    static void FillPinStep(PersonalizeRequest& request) {
        // The old PIN and the step are not set and keep the request's defaults.
        request.token = kUser;
        request.name = "Ann Smith";
        request.newPin = Platform::SecureString("2468");
    }
    // The result of DataObject is not looked at, so an empty string does not tell a missing object
    // from an empty one. A test that needs the object to exist calls DataObject itself.
    std::string Object(uint32_t tag) {
        Testkit::Bytes content;
        world->token->DataObject(tag, content);
        return {content.begin(), content.end()};
    }

    std::unique_ptr<SignInWorld> world;
};

TEST_F(PersonalizeWorker, FactoryTokenGetsNameAndPinThenRecoveryTexts) {
    world->PlugToken(kUser, 0x01, "");
    PersonalizeRequest request;
    FillPinStep(request);
    PersonalizeThread(request);
    ASSERT_EQ(request.tokenResult, 0);
    EXPECT_EQ(Object(Varnock::kTagDescription), "Ann Smith");
    EXPECT_EQ(world->token->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "2468"));

    // The same request carries on into the second step, where the two recovery texts end up as 8C
    // and 8D of the second group list.
    request.step = 1;
    request.email = "ann@example.org";
    request.phone = "+44 7700 900123";
    PersonalizeThread(request);
    ASSERT_EQ(request.tokenResult, 0);
    Testkit::Bytes list;
    ASSERT_TRUE(world->token->DataObject(Varnock::kTagSecondGroupList, list));
    EXPECT_EQ(Varnock::DecodeGroupList(list).text8C, "ann@example.org");
    EXPECT_EQ(Varnock::DecodeGroupList(list).text8D, "+44 7700 900123");
    EXPECT_EQ(Object(Varnock::kTagDescription), "Ann Smith");
    // A wrong PIN costs one try, as the next test shows with 2 left; 3 here means that the two
    // steps left none spent.
    EXPECT_EQ(world->token->TriesLeft(Varnock::kReferencePin), 3);
}

TEST_F(PersonalizeWorker, WrongOldPinChangesNothing) {
    // This named token holds PIN 1234, while the one plugged in without a name in the last test
    // holds 12345678.
    world->PlugToken(kUser, 0x01, "Ann Smith");
    PersonalizeRequest request;
    request.token = kUser;
    request.oldPin = Platform::SecureString("9999");
    request.newPin = Platform::SecureString("2468");
    PersonalizeThread(request);
    EXPECT_EQ(request.tokenResult, Varnock::kTokenWrongPin);
    EXPECT_EQ(request.pinTriesLeft, 2);
    EXPECT_EQ(world->token->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "1234"));

    // The request still holds kTokenWrongPin from the first run, so the 0 expected below also
    // shows that a new run replaces the old result.
    request.oldPin = Platform::SecureString("1234");
    PersonalizeThread(request);
    EXPECT_EQ(request.tokenResult, 0);
    EXPECT_EQ(world->token->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "2468"));
    EXPECT_EQ(Object(Varnock::kTagDescription), "Ann Smith") << "a PIN change keeps the name";
}

TEST_F(PersonalizeWorker, RegistrationFailureStopsBeforeThePin) {
    world->PlugToken(kUser, 0x01, "");
    PersonalizeRequest request;
    FillPinStep(request);
    // A policy and a server make the worker register the token too; the port is that of the
    // world's down server, so this must fail.
    request.registrationPolicy = "03-55-53-45-52-31";
    request.managementServer = "localhost";
    request.managementPort = world->down.Port();
    PersonalizeThread(request);
    // Which code comes back is left open; it just has to be non-zero.
    EXPECT_NE(request.registrationResult, 0);
    // The factory PIN and the empty name show that registration is tried before anything is
    // written to the token.
    EXPECT_EQ(world->token->ReferenceValue(Varnock::kReferencePin),
              Varnock::ReferenceCardForm(Varnock::kReferencePin, "12345678"));
    EXPECT_EQ(Object(Varnock::kTagDescription), "");
}

}  // namespace
