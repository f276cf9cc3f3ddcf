#include "token/features/rights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Varnock::CredentialState;

// The card side as a script: fixed answers, and the steps taken in order.
struct ScriptedSteps : Varnock::RightsSteps {
    uint8_t securityState = 0;
    bool serverToken = false;
    int pinResult = 0;
    int offlineResult = 0;
    int answerResult = 0;
    bool takesNoAnswer = false;
    int keyResult = 0;
    std::vector<std::string> taken;

    uint8_t ReadSecurityState() override {
        taken.push_back("security state");
        return securityState;
    }
    bool IsServerToken() override { return serverToken; }
    int LoginServerToken() override {
        taken.push_back("server login");
        return 0;
    }
    int VerifyPin(const std::string& pin) override {
        taken.push_back("PIN " + pin);
        return pinResult;
    }
    int VerifyOfflineReference() override {
        taken.push_back("offline");
        return offlineResult;
    }
    int VerifyAnswer(int number, const std::string& answer) override {
        taken.push_back("answer " + std::to_string(number) + " " + answer);
        return answerResult;
    }
    bool TakesNoAnswerValue() override { return takesNoAnswer; }
    int NoAnswerValue(std::string& value) override {
        value = "none";
        return 0;
    }
    int AuthenticateManagementKey() override {
        taken.push_back("management key");
        return keyResult;
    }
};

struct Cached {
    const char* pin = nullptr;
    int answerNumber = 0;
    const char* answer = nullptr;
    bool onlineApproval = false;
    bool offlineAllowed = false;
};

CredentialState Make(const Cached& cached) {
    CredentialState state;
    if (cached.pin != nullptr) {
        std::string pin = cached.pin;
        state.Cache(0, pin);
    }
    if (cached.answer != nullptr) {
        std::string answer = cached.answer;
        state.Cache(cached.answerNumber, answer);
    }
    state.onlineApproval = cached.onlineApproval;
    state.offlineAllowed = cached.offlineAllowed;
    return state;
}

TEST(RightsTest, OrderAndResultOfObtainingRights) {
    struct Case {
        const char* name;
        uint8_t wanted;
        Cached cached;
        ScriptedSteps card;
        int result;
        uint8_t rights;
        std::vector<std::string> taken;
    };
    ScriptedSteps plain;
    ScriptedSteps approved;
    approved.securityState = 0x08;
    ScriptedSteps server;
    server.serverToken = true;
    ScriptedSteps wrongPin;
    wrongPin.pinResult = 10;
    ScriptedSteps offlineRefused = approved;
    offlineRefused.offlineResult = 4;
    ScriptedSteps noQuestions;
    noQuestions.takesNoAnswer = true;
    ScriptedSteps wrongAnswer;
    wrongAnswer.answerResult = 10;
    ScriptedSteps keyRefused;
    keyRefused.keyResult = 3;

    const Case cases[] = {
        {"nothing asked", 0, {}, plain, 0, 0, {}},
        {"PIN without a cached one", 0x01, {}, plain, 3, 0, {}},
        {"cached PIN presented", 0x01, {.pin = "1234"}, plain, 0, 0x01, {"PIN 1234"}},
        {"Server Token needs no cached PIN", 0x01, {}, server, 0, 0x01, {"server login"}},
        {"wrong cached PIN", 0x01, {.pin = "1234"}, wrongPin, 10, 0, {"PIN 1234"}},
        {"approval regained when the token still shows it",
         0x19,
         {.pin = "1234", .onlineApproval = true, .offlineAllowed = true},
         approved,
         0,
         0x19,
         {"security state", "PIN 1234", "offline"}},
        {"approval not shown by the token",
         0x09,
         {.pin = "1234", .onlineApproval = true},
         plain,
         3,
         0x01,
         {"security state", "PIN 1234"}},
        {"approval never given sends nothing", 0x19, {.pin = "1234"}, approved, 3, 0x01, {"PIN 1234"}},
        {"refused offline reference is the result",
         0x19,
         {.pin = "1234", .onlineApproval = true, .offlineAllowed = true},
         offlineRefused,
         4,
         0x09,
         {"security state", "PIN 1234", "offline"}},
        {"refused offline reference after the key step",
         0x31,
         {.pin = "1234", .offlineAllowed = true},
         offlineRefused,
         3,
         0x21,
         {"PIN 1234", "offline", "management key"}},
        {"PIN kept when questions stop the answer", 0x05, {.pin = "1234"}, plain, 3, 0x01, {"PIN 1234"}},
        {"cached answer 2 in position 2",
         0x04,
         {.answerNumber = 2, .answer = "blue"},
         plain,
         0,
         0x04,
         {"answer 2 blue"}},
        {"no-answer value on a token without questions", 0x04, {}, noQuestions, 0, 0x04, {"answer 1 none"}},
        {"wrong cached answer",
         0x05,
         {.pin = "1234", .answerNumber = 1, .answer = "red"},
         wrongAnswer,
         10,
         0,
         {"PIN 1234", "answer 1 red"}},
        {"management key refused",
         0x21,
         {.pin = "1234"},
         keyRefused,
         3,
         0x01,
         {"PIN 1234", "management key"}},
        {"every right, in order",
         0x3D,
         {.pin = "1234",
          .answerNumber = 3,
          .answer = "green",
          .onlineApproval = true,
          .offlineAllowed = true},
         approved,
         0,
         0x3D,
         {"security state", "PIN 1234", "offline", "answer 3 green", "management key"}},
    };
    for (Case c : cases) {
        CredentialState state = Make(c.cached);
        EXPECT_EQ(c.result, Varnock::ObtainRights(state, c.wanted, c.card)) << c.name;
        EXPECT_EQ(c.rights, state.rights) << c.name;
        EXPECT_EQ(c.taken, c.card.taken) << c.name;
    }
}

TEST(RightsTest, RefusedCachedCredentialForgetsEverything) {
    CredentialState state = Make(
        {.pin = "1234", .answerNumber = 2, .answer = "blue", .onlineApproval = true, .offlineAllowed = true});
    ScriptedSteps card;
    card.answerResult = 4;  // blocked
    EXPECT_EQ(4, Varnock::ObtainRights(state, 0x05, card));
    EXPECT_FALSE(state.Cached(0));
    EXPECT_FALSE(state.Cached(2));
    EXPECT_FALSE(state.onlineApproval);
    EXPECT_FALSE(state.offlineAllowed);
    EXPECT_EQ(0, state.rights);
}

// Forgetting wipes the cached items' bytes where they lie, not only their size.
TEST(RightsTest, ForgetWipesTheCachedBytes) {
    CredentialState state;
    std::string pin = "12345678", answer = "my first teacher";
    state.Cache(0, pin);
    state.Cache(3, answer);
    struct Buffer {
        const uint8_t* data;
        size_t capacity;
    };
    const Buffer buffers[] = {{state.pin.data(), state.pin.capacity()},
                              {state.answers[2].data(), state.answers[2].capacity()}};
    for (const Buffer& b : buffers) {
        ASSERT_NE(nullptr, b.data);
        ASSERT_TRUE(std::any_of(b.data, b.data + b.capacity, [](uint8_t c) { return c != 0; }));
    }
    state.Forget();
    EXPECT_FALSE(state.Cached(0));
    EXPECT_FALSE(state.Cached(3));
    for (const Buffer& b : buffers) {
        EXPECT_TRUE(std::all_of(b.data, b.data + b.capacity, [](uint8_t c) { return c == 0; }));
    }
}

TEST(RightsTest, NoAnswerValueIsCachedAsAnswerOne) {
    CredentialState state;
    ScriptedSteps card;
    card.takesNoAnswer = true;
    ASSERT_EQ(0, Varnock::ObtainRights(state, 0x04, card));
    std::string answer;
    ASSERT_TRUE(state.Recover(1, answer));
    EXPECT_EQ("none", answer);
}

TEST(RightsTest, HeldRightsAreNotObtainedAgain) {
    CredentialState state = Make({.pin = "1234"});
    state.rights = 0x01;
    ScriptedSteps card;
    EXPECT_EQ(0, Varnock::ObtainRights(state, 0x01, card));
    EXPECT_TRUE(card.taken.empty());
}

}  // namespace
