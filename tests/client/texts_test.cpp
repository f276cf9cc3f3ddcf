// The texts of the error reporter, the feature check and the PIN prompt.
#include <gtest/gtest.h>

#include "client/error_texts.h"
#include "client/links/key_request_questions.h"
#include "client/prompt/prompt_rules.h"
#include "token/text.h"

namespace Varnock {
namespace {

TEST(ErrorTexts, ProgramReasonsThenSystemTextsThenTheCode) {
    struct Case {
        int code;
        const wchar_t* reason;
    } cases[] = {
        {1, L"An invalid function was used."},
        {2, L"The system cannot find the file specified.\n"},
        {5, L"Access is denied.\n"},
        {10, L"The environment is incorrect.\n"},
        {16, L"The directory cannot be removed.\n"},
        {18, L"There are no more files.\n"},
        {31, L"There was a general failure."},
        {50, L"The requested action is not supported by the server."},
        {87, L"One or more parameters are incorrect."},
        {183, L"Cannot create a file when that file already exists.\n"},
        {259, L"No more data is available.\n"},
        {1460, L"The server connection timed out. Please check your connectivity and try again later."},
        {2250, L"The network connection no longer exists."},
        {4317, L"The operation identifier is not valid.\n"},
        {11, L"Failed with error code 11."},
        {-2, L"Failed with error code -2."},
        {static_cast<int>(0x80100069U), L"Failed with error code -2146434967."},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorReasonText(c.code), c.reason) << c.code;
}

TEST(ErrorTexts, EverySystemTextEndsInALineBreak) {
    for (int code : {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 18, 183, 259, 4317}) {
        auto text = SystemErrorText(code);
        ASSERT_TRUE(text) << code;
        EXPECT_EQ(text->back(), L'\n') << code;
    }
    EXPECT_FALSE(SystemErrorText(1460)) << "the program's own reason, not the system's";
}

TEST(ErrorTexts, MessageJoinsOperationAndReason) {
    EXPECT_EQ(ErrorMessageText("read management logs", 5),
              L"Failed to read management logs. Access is denied.\n");
    EXPECT_EQ(ErrorMessageText("open \xC3\xA9t\xC3\xA9", 87),
              L"Failed to open \u00E9t\u00E9. One or more parameters are incorrect.");
    EXPECT_EQ(ErrorMessageText("bad \xFF", 31), L"Failed to ~. There was a general failure.")
        << "invalid UTF-8 shows as the converter's ~";
}

TEST(FeatureTexts, FirstDisabledBitInTheFixedOrder) {
    struct Case {
        const char* name;
        uint32_t disabled;
        const char* tail;
    } cases[] = {
        {"clearing first, before network", 0x11, " cannot be cleared by a Master because"},
        {"modifying", 0x02, " cannot be modified by a non-registered Master because"},
        {"network before cloud", 0x18, " cannot be used for network authentication because"},
        {"cloud before certificates", 0x0C, " cannot be used to encrypt cloud storage because"},
        {"certificates", 0x04, " cannot be used with certificates because"},
        {"another bit", 0x20, " cannot perform the requested operation because"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeatureDisabledText("USB token", c.disabled),
                  std::string("This USB token") + c.tail + " the feature is disabled in hardware.")
            << c.name;
    }
}

TEST(PinFailureTexts, WordTriesAndBlocked) {
    struct Case {
        int code, tries;
        const wchar_t* word;
        const wchar_t* text;
    } cases[] = {
        {0, 3, L"PIN", L""},
        {10, 1, L"password", L"The password you specified was incorrect. There is 1 try remaining."},
        {10, 4, L"PIN", L"The PIN you specified was incorrect. There are 4 tries remaining."},
        {10, 0, L"password",
         L"The password you specified was incorrect. The password is now blocked because it was entered "
         L"wrong "
         L"too many times."},
        {4, 2, L"PIN", L"The PIN could not be verified because it is blocked."},
        {-2, 3, L"PIN", L"There was an error while communicating with the USB token. Please try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(PinFailureText(c.code, c.tries, c.word), c.text) << c.code;
}

TEST(PinFailureTexts, TokenTermsReplaceTheGenericWords) {
    UsbTokenTerm = "Key";
    UsbSecurityTokenTerm = "Security Key";
    EXPECT_EQ(PinFailureText(1, 0, L"PIN"),
              L"There was an error while communicating with the Key. Please try again.");
    EXPECT_EQ(ConnectTokenText(false, 0), L"Please connect a Security Key to continue.");
    UsbTokenTerm.clear();
    UsbSecurityTokenTerm.clear();
}

TEST(KeyRequestQuestions, OnePerOperationNoneForOthers) {
    struct Case {
        int operation;
        const wchar_t* caption;
        const wchar_t* textStart;
    } cases[] = {
        {0, L"Generating PKI Certificate on USB token", L"A remote server is attempting to generate"},
        {1, L"Importing PKI Key on USB token", L"A remote server is attempting to import"},
        {2, L"Renewing PKI Certificate on USB token", L"A remote server is attempting to update"},
        {-1, L"", L""},
        {3, L"", L""},
    };
    for (const Case& c : cases) {
        const KeyRequestQuestion question = KeyRequestQuestionFor(c.operation);
        EXPECT_EQ(question.caption, c.caption) << c.operation;
        EXPECT_EQ(question.text.rfind(c.textStart, 0), 0u) << c.operation;
    }
}

TEST(PromptRules, ConnectRequestByExpectationAndFilter) {
    struct Case {
        bool expected;
        int filter;
        const wchar_t* text;
    } cases[] = {
        {true, 1, L"Reconnect the expected USB token in order to continue."},
        {false, 1, L"Connect a Master or GrandMaster to continue."},
        {false, 2, L"Please connect a GrandMaster to continue."},
        {false, 3, L"Please connect a Master to continue."},
        {false, 5, L"Please connect a user USB token to continue."},
        {false, 0, L"Please connect a USB security token to continue."},
        {false, 4, L"Please connect a USB security token to continue."},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnectTokenText(c.expected, c.filter), c.text) << c.filter;
}

TEST(PromptRules, KindFilter) {
    EXPECT_TRUE(KindPassesFilter(kTokenKindOrdinary, kTokenKindAny));
    EXPECT_TRUE(KindPassesFilter(kTokenKindMaster, kTokenKindMasterOrGrandMaster));
    EXPECT_TRUE(KindPassesFilter(kTokenKindGrandMaster, kTokenKindMasterOrGrandMaster));
    EXPECT_FALSE(KindPassesFilter(kTokenKindOrdinary, kTokenKindMasterOrGrandMaster));
    EXPECT_TRUE(KindPassesFilter(kTokenKindMaster, kTokenKindMaster));
    EXPECT_FALSE(KindPassesFilter(kTokenKindGrandMaster, kTokenKindMaster));
}

TEST(PromptRules, SupportedVerifications) {
    EXPECT_TRUE(VerificationSupported(0x1D, 0));
    EXPECT_FALSE(VerificationSupported(0x20, 0)) << "the card-management key is no user verification";
    EXPECT_FALSE(VerificationSupported(0x02, 0));
    EXPECT_FALSE(VerificationSupported(0x11, 1)) << "offline use with management number 8F set";
    EXPECT_TRUE(VerificationSupported(0x09, 1));
}

TEST(PromptRules, CombinedResults) {
    struct Case {
        int pin, answer, combined;
    } cases[] = {{10, 4, 4}, {4, 0, 4}, {0, 10, 10}, {-2, 10, 10}, {-2, 0, -2}, {0, 6, 6}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(CombinedVerifyResult(c.pin, c.answer), c.combined);
}

}  // namespace
}  // namespace Varnock
