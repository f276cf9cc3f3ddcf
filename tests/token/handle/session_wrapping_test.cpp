// The simulated tokens of the handle tests want every command that verifies
// or changes wrapped in the secure channel, as the handle's sessions send
// them: a session that stopped wrapping would fail these tests.
#include <gtest/gtest.h>

#include "tests/token/handle_fixture.h"
#include "token/handle/token_state.h"

namespace TokenTests {
namespace {

class SessionWrappingTest : public HandleFixture {};

TEST_F(SessionWrappingTest, AnUnwrappedCommandInASessionFails) {
    Testkit::TokenSimulator& token = Plug("12-00-00-00-07");
    Personalize(token, "Ann");
    Varnock::Token& handle = Handle();
    ASSERT_EQ(handle.SelectById(token.AppletId()), 0);
    ASSERT_EQ(handle.VerifyPin("1234"), 0);

    Varnock::StateLockGuard guard(handle.Lock());
    Varnock::TokenSession session(&handle);
    ASSERT_EQ(session.OpenUnlocked(Varnock::kRightPin), 0);
    Varnock::CardConnection& card = handle.State().card;
    ASSERT_NE(card.channel, Varnock::kChannelNone);
    EXPECT_EQ(card.PutData(Varnock::kTagDescription, Bytes("Bob")), 0);

    const int channel = card.channel;
    card.channel = Varnock::kChannelNone;  // the session stops wrapping
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"write", card.PutData(Varnock::kTagDescription, Bytes("Eve"))},
        {"verify", card.VerifyPin("1234")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, Varnock::kTokenRightsMissing) << c.name;
    std::vector<uint8_t> content;
    EXPECT_EQ(card.GetData(Varnock::kTagDescription, content), 0) << "reads need no channel";
    EXPECT_EQ(content, Bytes("Bob"));
    card.channel = channel;
    session.CloseUnlocked();
}

}  // namespace
}  // namespace TokenTests
