/*
 * Checks the texts and flags of a TokenInfo: the defaults built from the configurable terms, the
 * display text derived from a description, and the settling of the three questions. The terms are
 * global, so the test that changes them holds a TermsScope for its duration. The other tests fill
 * a TokenInfo by hand and call one function on it.
 */
#include "token/token_info.h"

#include <gtest/gtest.h>

#include "token/text.h"

namespace {

using Varnock::TokenInfo;

// Sets the two terms for one test and restores them.
class TermsScope {
public:
    // The old terms are copied in the initializer list, before the body overwrites the globals.
    TermsScope(const char* token, const char* securityToken)
        : token_(Varnock::UsbTokenTerm), securityToken_(Varnock::UsbSecurityTokenTerm) {
        Varnock::UsbTokenTerm = token;
        Varnock::UsbSecurityTokenTerm = securityToken;
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~TermsScope() {
        Varnock::UsbTokenTerm = token_;
        Varnock::UsbSecurityTokenTerm = securityToken_;
    }

private:
    std::string token_, securityToken_;
};

TEST(TokenInfoTest, DefaultsCarryTheTerms) {
    // The scope must come before DefaultTokenInfo, which puts the current term into its texts.
    TermsScope terms("key", "security key");
    const TokenInfo info = Varnock::DefaultTokenInfo();
    EXPECT_EQ(0, info.valid);
    EXPECT_EQ("key not found.", info.displayText);
    EXPECT_EQ("key", info.model);
    EXPECT_EQ(1, info.securityLevel);
    EXPECT_TRUE(Varnock::IsNullTokenId(info.appletId));
    EXPECT_EQ("The connected key is not provisioned correctly.", Varnock::NotProvisionedText());
}

TEST(TokenInfoTest, DisplayTextFromDescription) {
    struct Case {
        const char* name;
        const char* description;
        bool serverToken;
        const char* displayText;
        uint8_t personalized;
    };
    // The text is the model, " - " and the description. Without a description, a notice and the
    // stored identifier take its place. A Server Token shows just the identifier and counts as
    // personalized with or without a description, though the description itself is still stored.
    const Case cases[] = {
        {"personalized", "Ann Lee", false, "M - Ann Lee", 1},
        {"not yet personalized", "", false, "M - Not yet personalized. 12-00-00-00-07", 0},
        {"Server Token with a description", "Room 4", true, "M - 12-00-00-00-07", 1},
        {"Server Token without one", "", true, "M - 12-00-00-00-07", 1},
    };
    for (const Case& c : cases) {
        TokenInfo info;
        info.model = "M";
        info.storedId = Varnock::ParseTokenId("12-00-00-00-07");
        Varnock::SetDescription(info, c.description, c.serverToken);
        EXPECT_EQ(c.displayText, info.displayText) << c.name;
        EXPECT_EQ(c.personalized, info.personalized) << c.name;
        EXPECT_EQ(c.description, info.description) << c.name;
    }
}

TEST(TokenInfoTest, QuestionsSettle) {
    const char* placeholder = "No questions have been configured. ";
    struct Case {
        const char* name;
        uint8_t personalized;
        const char* questions[3];
        uint8_t noQuestions;
        const char* first;
    };
    // The flag is set just for a personalized token whose three questions are all empty, so
    // personalized must be filled in first. The placeholder text is blanked but does not set the
    // flag, so the order matters: judging after blanking would give 1 in that row.
    const Case cases[] = {
        {"personalized without questions", 1, {"", "", ""}, 1, ""},
        {"not personalized", 0, {"", "", ""}, 0, ""},
        {"placeholder is not a missing question", 1, {placeholder, "", ""}, 0, ""},
        {"questions kept", 1, {"Pet?", "", "City?"}, 0, "Pet?"},
    };
    for (const Case& c : cases) {
        TokenInfo info;
        info.personalized = c.personalized;
        for (int i = 0; i < 3; ++i) info.questions[i] = c.questions[i];
        Varnock::SettleQuestions(info);
        EXPECT_EQ(c.noQuestions, info.noQuestions) << c.name;
        EXPECT_EQ(c.first, info.questions[0]) << c.name;
    }
}

}  // namespace
