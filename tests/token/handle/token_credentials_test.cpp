#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/token/handle_fixture.h"
#include "platform/settings.h"
#include "token/features/credential_references.h"
#include "token/master/management_info.h"
#include "token/token_clock.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace {

using Varnock::ParseTokenId;
using Varnock::TokenSession;

int64_t g_now = 0;
int64_t TestNow() {
    return g_now;
}

class TokenCredentialsTest : public TokenTests::HandleFixture {
protected:
    void SetUp() override {
        HandleFixture::SetUp();
        Varnock::SetTokenClock(&TestNow);
    }
    void TearDown() override {
        Varnock::SetTokenClock(nullptr);
        HandleFixture::TearDown();
    }

    Testkit::TokenSimulator& Selected(const char* id, int version = 114) {
        Testkit::TokenSimulator& token = Plug(id, version);
        EXPECT_EQ(0, Handle().SelectById(ParseTokenId(id)));
        return token;
    }
    uint8_t Rights() { return Handle().GetInfo(0).rights; }
    // "INS P1 P2" of the commands of the kind, in order.
    static std::vector<std::string> Sent(const Testkit::TokenSimulator& token, const std::string& ins) {
        std::vector<std::string> out;
        for (const auto& entry : token.Trace()) {
            std::string header =
                entry.inner.empty() ? entry.Header() : entry.Header().substr(entry.Header().find('[') + 1);
            header = header.substr(3, 8);
            if (header.compare(0, 2, ins) == 0) out.push_back(header);
        }
        return out;
    }
    static std::vector<uint8_t> Setting(const char* key) {
        Platform::SecureBytes bytes;
        EXPECT_EQ(0, Platform::DeploymentSettings::Get().GetBytes("token", key, bytes)) << key;
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(TokenCredentialsTest, NestedSessionsShareOneCardSession) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    token.ClearTrace();
    {
        TokenSession outer(Handle(), 0);
        ASSERT_EQ(0, outer.Result());
        const int transactionsBefore = service->TransactionsBegun();
        ASSERT_EQ(0, Handle().VerifyPin("1234"));
        {
            TokenSession inner(Handle(), Varnock::kRightPin);
            EXPECT_EQ(0, inner.Result());
            EXPECT_EQ(2, Handle().SessionCount());
        }
        EXPECT_EQ(Varnock::kRightPin, Rights()) << "rights stay until the outer session ends";
        EXPECT_TRUE(token.ReferenceVerified(0x80));
        EXPECT_EQ(transactionsBefore, service->TransactionsBegun()) << "inner levels join the card session";
    }
    EXPECT_EQ(0, Rights());
    EXPECT_FALSE(token.ReferenceVerified(0x80)) << "the end of the session resets the card's security state";
    EXPECT_EQ(0, service->OpenHandles()) << "and disconnects the card";
    EXPECT_EQ(std::vector<std::string>{"ED 00 00"}, Sent(token, "ED"));
}

TEST_F(TokenCredentialsTest, SessionResults) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    {
        TokenSession noToken(nullptr, Varnock::kRightPin);
        EXPECT_EQ(-2, noToken.Result());
        EXPECT_FALSE(noToken.Ok());
    }
    {
        TokenSession noPin(Handle(), Varnock::kRightPin);
        EXPECT_EQ(3, noPin.Result());
        EXPECT_TRUE(noPin.Ok()) << "open, with the right missing";
    }
    EXPECT_EQ(0, Handle().SessionCount());
    service->RemoveCard(0);
    {
        TokenSession gone(Handle(), 0);
        EXPECT_EQ(-2, gone.Result());
        EXPECT_EQ(0, Handle().SessionCount()) << "a failed search raises nothing";
    }
}

TEST_F(TokenCredentialsTest, CachedPinIsPresentedAgainAndForgottenWhenRefused) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    ASSERT_EQ(0, Handle().VerifyPin("1234"));
    EXPECT_FALSE(token.ReferenceVerified(0x80)) << "the call's own session ended";
    token.ClearTrace();
    {
        TokenSession session(Handle(), Varnock::kRightPin);
        EXPECT_EQ(0, session.Result());
        EXPECT_EQ(std::vector<std::string>{"20 00 80"}, Sent(token, "20"));
    }
    SetPin(token, "5678");  // changed elsewhere
    {
        TokenSession session(Handle(), Varnock::kRightPin);
        EXPECT_EQ(10, session.Result());
        EXPECT_TRUE(session.Ok());
    }
    TokenSession again(Handle(), Varnock::kRightPin);
    EXPECT_EQ(3, again.Result()) << "the refused PIN was forgotten";
}

TEST_F(TokenCredentialsTest, WrongPinCountsDownAndBlocks) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    struct Attempt {
        const char* pin;
        int result;
        int triesLeft;
    };
    const Attempt attempts[] = {{"0000", 10, 2}, {"1111", 10, 1}, {"1234", 0, -1}, {"0000", 10, 2},
                                {"0000", 10, 1}, {"0000", 10, 0}, {"1234", 4, 0}};
    for (const Attempt& a : attempts) {
        int tries = -1;
        EXPECT_EQ(a.result, Handle().VerifyPin(a.pin, tries)) << a.pin;
        EXPECT_EQ(a.triesLeft, tries) << a.pin;
    }
    uint8_t tries = 9;
    EXPECT_EQ(4, Handle().VerifyPin("1234", &tries));
}

TEST_F(TokenCredentialsTest, SecurityAnswers) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07", 111);
    Personalize(token, "Ann", "1234", {"Pet?", "City?", "Car?"}, {"rex", "oslo", "saab"});
    int tries = -1;
    EXPECT_EQ(6, Handle().VerifySecurityAnswer("rex", 4, tries));
    EXPECT_EQ(10, Handle().VerifySecurityAnswer("paris", 2, tries));
    EXPECT_EQ(2, tries);
    ASSERT_EQ(0, Handle().VerifySecurityAnswer("oslo", 2, tries));
    token.ClearTrace();
    {
        TokenSession session(Handle(), Varnock::kRightAnswer);
        EXPECT_EQ(0, session.Result());
    }
    EXPECT_EQ(std::vector<std::string>{"20 00 83"}, Sent(token, "20"))
        << "answer 2 in position 2 (83 below 112)";
}

TEST_F(TokenCredentialsTest, AnswerRightWithoutQuestions) {
    struct Case {
        const char* name;
        bool personalized;
        std::vector<std::string> questions;
        int result;
    };
    const Case cases[] = {
        {"not yet personalized takes the no-answer value", false, {}, 0},
        {"token showing questions needs a given answer", true, {"Pet?"}, 3},
    };
    const std::vector<uint8_t> noAnswer = Setting("no_answer_value");
    for (const Case& c : cases) {
        handle.reset();
        Testkit::TokenSimulator& token = Selected(c.personalized ? "12-00-00-00-08" : "12-00-00-00-09");
        token.SetDataObject(Varnock::kTagDescription, c.personalized ? Bytes("Ann") : std::vector<uint8_t>{});
        SetPin(token, "1234");
        token.SetReference(AnswerRef(token, 1),
                           Varnock::ReferenceCardForm(0x82, std::string(noAnswer.begin(), noAnswer.end())));
        for (size_t i = 0; i < c.questions.size(); ++i)
            token.SetDataObject(0x5FC503 + i, Bytes(c.questions[i]));
        ASSERT_EQ(0, Handle().VerifyPin("1234"));
        TokenSession session(Handle(), Varnock::kRightPin | Varnock::kRightAnswer);
        EXPECT_EQ(c.result, session.Result()) << c.name;
        EXPECT_EQ(c.result == 0 ? 5 : 1, Rights()) << c.name << ": the PIN right stays";
    }
}

TEST_F(TokenCredentialsTest, ServerTokenNeedsNoCachedPin) {
    Testkit::TokenSimulator& token = Selected("80-00-00-00-04");
    Personalize(token, "Room");
    token.SetReference(0x80, Setting("server_token_pin"));
    TokenSession session(Handle(), Varnock::kRightPin);
    EXPECT_EQ(0, session.Result());
}

TEST_F(TokenCredentialsTest, ForgettingCredentials) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    ASSERT_EQ(0, Handle().VerifyPin("1234"));
    {
        TokenSession session(Handle(), Varnock::kRightPin);
        ASSERT_EQ(0, session.Result());
        token.ClearTrace();
        Handle().ForgetCredentials();
        EXPECT_EQ(0, Rights());
        EXPECT_TRUE(token.Trace().empty()) << "nothing is sent while a session is open";
    }
    TokenSession after(Handle(), Varnock::kRightPin);
    EXPECT_EQ(3, after.Result());
}

TEST_F(TokenCredentialsTest, DestroyingTheHandleClosesItsSession) {
    Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
    Personalize(token, "Ann");
    ASSERT_EQ(0, Handle().VerifyPin("1234"));
    {
        Varnock::StateLockGuard guard(Handle().Lock());
        ASSERT_EQ(0, Handle().OpenSession(Varnock::kRightPin));  // left open
    }
    EXPECT_TRUE(token.ReferenceVerified(0x80));
    handle.reset();
    EXPECT_FALSE(token.ReferenceVerified(0x80));
    EXPECT_EQ(0, service->OpenHandles());
}

class OfflineUseTest : public TokenCredentialsTest {
protected:
    // A token managed for offline use until `deadline`, at most `maximum` uses.
    Testkit::TokenSimulator& Managed(int64_t deadline, int32_t maximum, int32_t value8F = 0) {
        Testkit::TokenSimulator& token = Selected("12-00-00-00-07");
        Personalize(token, "Ann");
        Varnock::ManagementInfo info;
        info.securityLevel = 0x11;
        info.offlineDeadline = deadline;
        info.maxOfflineUses = maximum;
        info.value8F = value8F;
        SetManagement(token, info);
        token.SetReference(Varnock::OfflineReference(token.Version()), Setting("offline_reference"));
        return token;
    }
    int32_t Count() {
        StateLockedCard card(Handle());
        return card.count;
    }
    struct StateLockedCard {
        explicit StateLockedCard(Varnock::Token& t) {
            TokenSession session(t, 0);
            count = t.State().card.ReadOfflineUseCount();
        }
        int32_t count;
    };
};

TEST_F(OfflineUseTest, WithinAndPastItsLimits) {
    struct Case {
        const char* name;
        int64_t now;
        int32_t mode;
        int32_t usesBefore;  // offline uses already counted; -1 none yet
        int result;
        int32_t countAfter;
    };
    const Case cases[] = {
        {"first use counts from nothing", 100, 0, -1, 0, 0},
        {"within the limits", 100, 0, 1, 0, 2},
        {"uses used up", 100, 0, 3, 4, 3},
        {"at the deadline", 1000, 0, 1, 4, 3},
        {"mode 5 treats it as expired", 100, 5, 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Managed(1000, 3);
        ASSERT_EQ(0, Handle().VerifyPin("1234"));
        if (c.usesBefore >= 0) {
            TokenSession session(Handle(), 0);
            ASSERT_EQ(0, Handle().State().card.WriteOfflineUseCount(static_cast<uint32_t>(c.usesBefore)));
        }
        g_now = c.now;
        EXPECT_EQ(c.result, Handle().AuthorizeOfflineUse(c.mode));
        EXPECT_EQ(c.countAfter, Count());
    }
}

TEST_F(OfflineUseTest, RightIsRegainedWithoutCountingAgain) {
    Managed(1000, 3);
    g_now = 10;
    ASSERT_EQ(0, Handle().VerifyPin("1234"));
    {
        TokenSession session(Handle(), Varnock::kRightPin);
        ASSERT_EQ(0, Handle().AuthorizeOfflineUse(0));
        EXPECT_EQ(0, Handle().AuthorizeOfflineUse(0)) << "held: not counted again";
        EXPECT_EQ(0, Count());
    }
    TokenSession later(Handle(), Varnock::kRightPin | Varnock::kRightOfflineUse);
    EXPECT_EQ(0, later.Result()) << "a later session regains the right";
    EXPECT_EQ(0x11, Rights());
}

TEST_F(OfflineUseTest, RefusedWithoutPinOrByPolicy) {
    Managed(1000, 3, 1);
    g_now = 10;
    ASSERT_EQ(0, Handle().VerifyPin("1234"));
    EXPECT_EQ(3, Handle().AuthorizeOfflineUse(0)) << "disabled by the management policy";
    Restart();
    Managed(1000, 3);
    EXPECT_EQ(3, Handle().AuthorizeOfflineUse(0)) << "no PIN right";
}

}  // namespace
