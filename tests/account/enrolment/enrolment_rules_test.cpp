/*
 * Pins down the rules behind both enrolment wizards with tables of cases: the script for a
 * request, the test of its reply, the route for a status, and the checks on typed and received
 * texts. The rules work on plain strings and maps, so no window, server or token takes part. A
 * reply is tested for its kind, a failure is marked in the map under "err", and the code is read
 * back from there. The steps both wizards share are numbered two lower for the USB token: 5 to 10
 * become 3 to 8, and recovery moves from 11 to 9.
 */
#include "account/enrolment/enrolment_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A name given twice keeps the last value, and an empty list gives an empty map, which stands for
// a reply without fields.
FormMap Form(std::initializer_list<std::pair<const char*, const char*>> fields) {
    FormMap form;
    for (const auto& [k, v] : fields) form[k] = v;
    return form;
}

// An empty string means that the kind has no script in this table. Kind 1, the status query, is
// among them, so its caller has to supply the script name itself. The loops also cover the kinds
// just outside the steps, 0 and the last one, so that these give an empty string as well.
TEST(EnrolmentRules, ScriptsOfTheRequestKinds) {
    const char* soft[] = {"",
                          "",
                          "",
                          "request-soft-token.php",
                          "initiate-reset-pin.php",
                          "create-account.php",
                          "start-phone-verify.php",
                          "check-phone-verify.php",
                          "check-user-answer.php",
                          "start-email-verify.php",
                          "check-email-verify.php",
                          ""};
    for (int kind = 0; kind <= 11; ++kind) EXPECT_STREQ(SoftTokenScript(kind), soft[kind]) << kind;
    const char* usb[] = {"",
                         "",
                         "",
                         "create-account.php",
                         "start-phone-verify.php",
                         "check-phone-verify.php",
                         "check-user-answer.php",
                         "start-email-verify.php",
                         "check-email-verify.php",
                         ""};
    for (int kind = 0; kind <= 9; ++kind) EXPECT_STREQ(UsbTokenScript(kind), usb[kind]) << kind;
}

// One row serves both wizards, so a rule changed for one side only shows up as a failure here.
struct ReplyTestCase {
    int soft_kind;  // the USB wizard's kind is two less, where it has one
    FormMap reply;
    bool passes;
};

// Kind 3 needs both "softtoken" and "cnt". Kinds 4, 6 and 9 need "EncData" to be present, and for
// kind 4 an empty value is shown to be enough. Kinds 5 and 10 need "result" to be exactly "1", so
// "1 " with a blank fails. Kinds 7 and 8 take any "result", even "0" or "no". Field names are
// compared with their case, and kinds 2 and 11 fail whatever the reply holds.
TEST(EnrolmentRules, EachKindsReplyTest) {
    const ReplyTestCase cases[] = {
        {3, Form({{"softtoken", "F100001000"}, {"cnt", "0"}}), true},
        {3, Form({{"softtoken", "F100001000"}}), false},
        {3, Form({{"cnt", "1"}}), false},
        {4, Form({{"EncData", ""}}), true},
        {4, Form({{"Trigger", "t"}}), false},
        {5, Form({{"result", "1"}}), true},
        {5, Form({{"result", "0"}}), false},
        {5, Form({{"result", "1 "}}), false},
        {6, Form({{"EncData", "e"}}), true},
        {6, Form({}), false},
        {7, Form({{"result", "0"}}), true},
        {7, Form({}), false},
        {8, Form({{"result", "no"}}), true},
        {8, Form({{"Result", "1"}}), false},
        {9, Form({{"EncData", "e"}}), true},
        {9, Form({{"result", "1"}}), false},
        {10, Form({{"result", "1"}}), true},
        {10, Form({{"result", "0"}}), false},
        {2, Form({{"result", "1"}}), false},
        {11, Form({{"result", "1"}}), false},
    };
    for (const ReplyTestCase& c : cases) {
        SCOPED_TRACE(c.soft_kind);
        EXPECT_EQ(SoftTokenReplyPasses(c.soft_kind, c.reply), c.passes);
        // Kinds 3 and 4 deal with the soft token itself and have no USB counterpart. For the rest,
        // soft kind 7 is checked again as USB kind 5.
        if (c.soft_kind >= 5 && c.soft_kind <= 10) {
            EXPECT_EQ(UsbTokenReplyPasses(c.soft_kind - 2, c.reply), c.passes);
        }
    }
    // A status reply does not pass this test even when it is good; it is judged by the routing
    // functions instead.
    EXPECT_FALSE(UsbTokenReplyPasses(1, Form({{"Status", "Active"}})));
}

TEST(EnrolmentRules, FailureMarks) {
    FormMap posted_failed;
    // The transport error wins: 12029 is stored although the second argument says that the reply
    // passed its test.
    MarkReplyFailure(12029, true, posted_failed);
    EXPECT_EQ(posted_failed["err"], "12029");

    FormMap with_error = Form({{"Error", "Bad code"}});
    MarkReplyFailure(0, false, with_error);
    EXPECT_EQ(with_error.count("err"), 0u) << "the service's own text is shown instead";

    FormMap failed_test = Form({{"result", "0"}});
    MarkReplyFailure(0, false, failed_test);
    // The reply arrived without a transport error or a text of its own but failed its test, which
    // is marked with the general code 87.
    EXPECT_EQ(failed_test["err"], "87");
    EXPECT_EQ(ReplyErrorCode(failed_test), 87u);

    FormMap passed = Form({{"result", "1"}});
    MarkReplyFailure(0, true, passed);
    EXPECT_EQ(passed.count("err"), 0u);
    // A map without "err" reads as 0, so callers need no separate test for success.
    EXPECT_EQ(ReplyErrorCode(passed), 0u);
}

// An accepted identifier decides which soft token gets written, so a reply must not be able to
// point at another token on this computer. The value has to be exactly ten hex digits, the five
// bytes of an identifier, and either the wizard's own or not stored yet.
TEST(EnrolmentRules, ReplySoftTokenMayNameOnlyOwnOrUnstoredTokens) {
    // These are F100001000 and F100002000 in the table below; F100003000 is the one that is not
    // stored.
    const std::vector<Varnock::TokenId> stored = {Varnock::TokenId{{0xF1, 0, 0, 0x10, 0x00}},
                                                  Varnock::TokenId{{0xF1, 0, 0, 0x20, 0x00}}};
    struct Case {
        const char* value;
        const char* own;
        bool ok;
    } cases[] = {
        {"F100001000", "F100001000", true},   // this wizard's own
        {"f100001000", "F100001000", true},   // hex of either case
        {"F100003000", "F100001000", true},   // not stored here
        {"F100003000", "", true},             // a new soft token
        {"F100002000", "F100001000", false},  // another stored soft token
        {"F100002000", "", false},
        {"F10000100", "F100001000", false},  // nine digits
        {"F1000010000", "", false},          // eleven
        {"F1-00-00-10-00", "", false},       // separators
        {"", "", false},
        {"G100001000", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " own " + c.own);
        EXPECT_EQ(ValidReplySoftToken(c.value, c.own, stored), c.ok);
    }
}

// Eight hex digits fill 32 bits, so "ffffffff" is the largest value and the nine digits of
// "100000000" are refused rather than cut. A sign, a "0x" prefix and a trailing blank are refused
// too, although the standard C conversion functions would let them through.
TEST(EnrolmentRules, ReplyCounterIsOneToEightHexDigits) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"0", true, 0},         {"1F", true, 31}, {"ffffffff", true, 0xFFFFFFFF},
                 {"00000010", true, 16}, {"", false, 0},   {"100000000", false, 0},
                 {"-1", false, 0},       {"1 ", false, 0}, {"0x10", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The start value differs from every expected result, so a call that reports success
        // without storing a number fails. After a refusal the value is not checked, and callers
        // should not use it.
        uint32_t value = 12345;
        EXPECT_EQ(ParseReplyCounter(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The parser is no JSON reader: it drops every backslash and then takes what stands between pairs
// of quotes. So "a\\b" gives "ab". In the escaped-quote row the text becomes "say "hi"", which
// yields "say ", skips hi as text outside quotes, and ends with an empty question from the last
// two quotes. A quote that is never closed adds nothing.
TEST(EnrolmentRules, QuestionListTable) {
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> questions;
    } cases[] = {
        {"bracketed with a comma", R"(["First pet?","Born where?"])", {"First pet?", "Born where?"}},
        {"backslashes removed", R"(["Mother\'s maiden name?","a\\b"])", {"Mother's maiden name?", "ab"}},
        {"text outside quotes skipped", R"(x"one"y , "two"z)", {"one", "two"}},
        {"empty question kept", R"(["",""])", {"", ""}},
        {"unterminated quote ends the list", R"(["one","two)", {"one"}},
        {"escaped quote ends a question", R"(["say \"hi\""])", {"say ", ""}},
        {"no quotes", "[]", {}},
        {"utf-8 kept", "[\"Caf\xC3\xA9?\"]", {"Caf\xC3\xA9?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseQuestionList(c.list), c.questions);
    }
}

// In each row just one of page and end_code is non-zero: either the wizard shows that page, or it
// ends with that code. The two bools change their meaning with the table that uses them.
struct RouteCase {
    const char* name;
    FormMap reply;
    bool other_or_known;  // soft: other server; USB: account known
    int page;
    int end_code;
    bool flag;  // soft: token not found; USB and soft: account creation (see test)
};

// A reply from another server ends the wizard before its status is looked at. Among the
// verification statuses, PhoneTest "1" leads to 6, else a question leads to 8, else the e-mail
// step 9 is left. The phone status goes to 6 even without PhoneTest, but an explicit "0" sends it
// on to 9. A status that is unknown, missing or in different case ends with 1.
TEST(EnrolmentRules, SoftTokenStatusRouting) {
    const RouteCase cases[] = {
        {"other server ends at once", Form({{"Status", "Token Not Found"}}), true, 0, 1, false},
        {"token not found", Form({{"Status", "Token Not Found"}}), false, 0, 3, true},
        {"account creation", Form({{"Status", "Account Creation Required"}}), false, 5, 0, false},
        {"phone status without tests", Form({{"Status", "Phone Verification Required"}}), false, 6, 0, false},
        {"verification without tests", Form({{"Status", "Verification Required"}}), false, 9, 0, false},
        {"additional with a question",
         Form({{"Status", "Additional Verification Required"}, {"QuestionText", "Pet?"}}), false, 8, 0,
         false},
        {"phone test wins over the question",
         Form({{"Status", "Verification Required"}, {"PhoneTest", "1"}, {"QuestionText", "Pet?"}}), false, 6,
         0, false},
        {"phone status with PhoneTest 0",
         Form({{"Status", "Phone Verification Required"}, {"PhoneTest", "0"}}), false, 9, 0, false},
        {"recovery", Form({{"Status", "Recovery Required"}}), false, 11, 0, false},
        {"active ends", Form({{"Status", "Active"}}), false, 0, 1, false},
        {"no status ends", Form({}), false, 0, 1, false},
        {"status compared exactly", Form({{"Status", "active"}}), false, 0, 1, false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old question is planted to show that the page comes from the reply and not from kept
        // values: "verification without tests" must still give 9, not 8.
        FormMap kept = Form({{"QuestionText", "stale"}});
        const StatusRoute r = RouteSoftTokenStatus(c.reply, c.other_or_known, kept);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.end_code, c.end_code);
        EXPECT_EQ(r.token_not_found, c.flag);
        // The flag column is taken by token_not_found in this table, so account creation is
        // derived from its page, 5.
        EXPECT_EQ(r.account_creation, c.page == 5);
    }
    FormMap kept;
    // Fields missing from the reply are reset to their defaults in the kept values, so an earlier
    // answer of the service cannot linger, while those it did send are copied.
    RouteSoftTokenStatus(Form({{"Status", "Verification Required"}, {"EmailTest", "1"}}), false, kept);
    EXPECT_EQ(kept["PhoneTest"], "0");
    EXPECT_EQ(kept["QuestionText"], "");
    EXPECT_EQ(kept["EmailTest"], "1");
}

// Unlike the soft-token side, only "Verification Required" leads to a verification step; the phone
// and additional statuses end with 1 even when a test is offered. E-mail needs an explicit
// EmailTest here, and with no way left the route is 9, the same page as for recovery. Account
// creation without a known account goes to 2 first and does not yet set account_creation.
TEST(EnrolmentRules, UsbTokenStatusRouting) {
    const RouteCase cases[] = {
        {"creation without an e-mail asks for one", Form({{"Status", "Account Creation Required"}}), false, 2,
         0, false},
        {"creation with an e-mail", Form({{"Status", "Account Creation Required"}}), true, 3, 0, true},
        {"verification by phone", Form({{"Status", "Verification Required"}, {"PhoneTest", "1"}}), true, 4, 0,
         false},
        {"verification by question", Form({{"Status", "Verification Required"}, {"QuestionText", "Q"}}), true,
         6, 0, false},
        {"verification by e-mail", Form({{"Status", "Verification Required"}, {"EmailTest", "1"}}), true, 7,
         0, false},
        {"verification with no way", Form({{"Status", "Verification Required"}}), true, 9, 0, false},
        {"phone status ends", Form({{"Status", "Phone Verification Required"}, {"PhoneTest", "1"}}), true, 0,
         1, false},
        {"additional status ends", Form({{"Status", "Additional Verification Required"}}), true, 0, 1, false},
        {"recovery", Form({{"Status", "Recovery Required"}}), true, 9, 0, false},
        {"active ends", Form({{"Status", "Active"}}), true, 0, 1, false},
        {"token not found ends", Form({{"Status", "Token Not Found"}}), true, 0, 1, false},
        {"no status ends", Form({}), false, 0, 1, false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormMap kept;
        const StatusRoute r = RouteUsbTokenStatus(c.reply, c.other_or_known, kept);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.end_code, c.end_code);
        EXPECT_EQ(r.account_creation, c.flag);
        // Even the status "Token Not Found" leaves this unset for a USB token and simply ends with
        // 1.
        EXPECT_FALSE(r.token_not_found);
    }
}

TEST(EnrolmentRules, RequiredFieldsInCheckOrder) {
    using V = std::vector<int>;
    // The order of the ids matters, because the user is told about the first empty field. The
    // extra parentheses keep the macro from splitting the list at its commas; a bare V{} needs
    // none.
    EXPECT_EQ(SoftTokenRequiredFields(2, false), (V{211, 208, 212, 213}));
    EXPECT_EQ(SoftTokenRequiredFields(3, false), (V{208, 212, 213}));
    EXPECT_EQ(SoftTokenRequiredFields(4, false), (V{212, 213}));
    EXPECT_EQ(SoftTokenRequiredFields(5, false), (V{207, 208, 216, 214}));
    // The second argument adds 209 and 210 at the end, and only on the account creation page: 5
    // here, 3 for the USB token. With page 6 below it changes nothing.
    EXPECT_EQ(SoftTokenRequiredFields(5, true), (V{207, 208, 216, 214, 209, 210}));
    EXPECT_EQ(SoftTokenRequiredFields(6, true), (V{216, 214}));
    EXPECT_EQ(SoftTokenRequiredFields(7, false), (V{217}));
    EXPECT_EQ(SoftTokenRequiredFields(8, false), (V{210}));
    EXPECT_EQ(SoftTokenRequiredFields(9, false), V{});
    EXPECT_EQ(SoftTokenRequiredFields(10, false), (V{217}));
    EXPECT_EQ(SoftTokenRequiredFields(11, false), V{});
    EXPECT_EQ(UsbTokenRequiredFields(2, false), (V{208}));
    EXPECT_EQ(UsbTokenRequiredFields(3, true), (V{207, 208, 216, 214, 209, 210}));
    EXPECT_EQ(UsbTokenRequiredFields(4, false), (V{216, 214}));
    EXPECT_EQ(UsbTokenRequiredFields(5, false), (V{217}));
    EXPECT_EQ(UsbTokenRequiredFields(6, false), (V{210}));
    EXPECT_EQ(UsbTokenRequiredFields(7, false), V{});
    EXPECT_EQ(UsbTokenRequiredFields(8, false), (V{217}));
    EXPECT_EQ(UsbTokenRequiredFields(9, false), V{});
}

// Every required field has a message of its own.
TEST(EnrolmentRules, EveryRequiredFieldSaysWhatIsMissing) {
    // Passing true gives the longest list of each page. The USB lists checked above use only ids
    // that occur here as well, so one loop covers both wizards. Id 0 stands for the general
    // message given to an unknown control.
    for (int page = 2; page <= 11; ++page)
        for (int id : SoftTokenRequiredFields(page, true))
            EXPECT_NE(EmptyFieldMessage(id), EmptyFieldMessage(0)) << "control " << id;
}

// A text that is no e-mail address is refused with what is missing or wrong in it.
TEST(EnrolmentRules, AnEmailAddressHasTheFormNameAtDomain) {
    using namespace std::string_literals;
    // The texts are compared word for word, so a change of wording has to be made here too.
    const std::wstring noAt =
        L"The e-mail address needs an \"@\" between the name and the domain, for example ann@example.org.";
    const std::wstring noName =
        L"The e-mail address needs a name before the \"@\", for example ann@example.org.";
    const std::wstring twoAts = L"The e-mail address can hold only one \"@\".";
    const std::wstring noDomain =
        L"The e-mail address needs a domain after the \"@\", for example ann@example.org.";
    const std::wstring noDot =
        L"The domain after the \"@\" is not complete: it needs a dot, for example ann@example.org.";
    const std::wstring badDomain =
        L"The domain after the \"@\" can hold only letters, digits and hyphens between single dots, "
        L"for example ann@example.org.";
    const std::wstring blank = L"The e-mail address cannot contain blanks.";
    const std::wstring tooLong = L"The e-mail address is too long: it can hold at most 254 characters.";
    // The literal with \xbc is split because the c of "cher" would otherwise be read as part of
    // the hex escape; the row shows that non-ASCII letters are allowed in a domain. The s suffix
    // keeps the text after the zero byte, which counts as a blank, as a line feed does. In the
    // length row 250 letters and the five characters of "@b.cd" make 255, one over the limit.
    struct Case {
        std::string text;
        std::wstring problem;
    } cases[] = {
        {"teacher@demo.test", L""},
        {"ann.smith+school@mail.example.org", L""},
        {"x@b\xc3\xbc" "cher.de", L""},
        {"notanemail", noAt},
        {std::string(128, 'A'), noAt},
        {"@example.org", noName},
        {"ann@", noDomain},
        {"a@b", noDot},
        {"ann@localhost", noDot},
        {"ann@@example.org", twoAts},
        {"ann@bob@example.org", twoAts},
        {"ann smith@example.org", blank},
        {"ann@example..org", badDomain},
        {"ann@.example.org", badDomain},
        {"ann@example.org.", badDomain},
        {"ann@-example.org", badDomain},
        {"ann@exa_mple.org", badDomain},
        {"ann@example.org\n", blank},
        {"ann\0x@example.org"s, blank},
        {std::string(250, 'a') + "@b.cd", tooLong},
        {"", EmptyFieldMessage(kCtlEmail)},
    };
    for (const Case& c : cases) EXPECT_EQ(EmailAddressProblem(c.text), c.problem) << c.text;
}

TEST(EnrolmentRules, APhoneNumberIsDigits) {
    // Blanks, parentheses, hyphens, plus signs, dots and slashes may stand between the digits, but
    // at least one digit is needed, so "- ( ) +" is refused. A line feed does not count as a blank
    // here.
    const std::wstring letters = L"The phone number can hold only digits, for example 555 0100.";
    struct Case {
        const char* text;
        std::wstring problem;
    } cases[] = {
        {"5550100", L""},
        {"555 0100", L""},
        {"(555) 010-0100", L""},
        {"+44 20 7946 0958", L""},
        {"555.010/01", L""},
        {"abcdefg", letters},
        {"555-CALL-NOW", letters},
        {"0800 flowers", letters},
        {"- ( ) +", letters},
        {"5550100\n", letters},
        {"", EmptyFieldMessage(kCtlPhone)},
    };
    for (const Case& c : cases) EXPECT_EQ(PhoneNumberProblem(c.text), c.problem) << c.text;
}

// A code is split off only when the text starts with a plus and has a blank after the code.
// "+15550100" has no blank, so nothing shows where its code ends: the whole text stays as the
// number and the given default "+1" is used. An empty text also gets the default.
TEST(EnrolmentRules, TokenPhoneTextSplits) {
    struct Case {
        const char* text;
        const char* code;
        const char* number;
    } cases[] = {{"+44 20 7946 0018", "+44", "20 7946 0018"},
                 {"555 0100", "+1", "555 0100"},
                 {"+15550100", "+1", "+15550100"},
                 {"", "+1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string code, number;
        SplitPhoneText(c.text, "+1", code, number);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(number, c.number);
    }
}

}  // namespace
