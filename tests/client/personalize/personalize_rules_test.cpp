// The PIN rules of the wizard and of the PIN change, the question page's
// state, and what goes to the token and the browser.
#include "client/personalize/personalize_rules.h"

#include <gtest/gtest.h>

#include "token/text.h"
#include "token/token_id.h"

namespace {

using Varnock::PinFieldsVerdict;

// The exact texts both verdict functions return. The wizard's table and the PIN change's table
// share them, so a changed wording has to be changed here once.
const std::wstring kMissing = L"A PIN must be specified to continue.";
const std::wstring kShort = L"The PIN must be at least four characters long.";
const std::wstring kLong = L"The PIN cannot be longer than eight characters.";
const std::wstring kMismatch = L"The PINs do not match.";
const std::wstring kUnicode = L"The PIN cannot contain Unicode characters.";
const std::wstring kValid = L"The PINs match and are valid.";

// The order shows in rows that break two rules at once. "123" with "1" is both short and unequal
// and is reported as short; "123é" with "1234" is unequal and not ASCII and is reported as a
// mismatch. The length limit comes before the match test too: nine characters against eight give
// the length message.
TEST(PersonalizeRules, WizardPinRulesInOrder) {
    struct Case {
        const char* name;
        std::wstring pin, verify;
        std::wstring status;
        bool next;
    } cases[] = {
        {"both empty", L"", L"", kMissing, false},
        {"only the verification", L"", L"1234", kShort, false},
        {"three characters twice", L"123", L"123", kShort, false},
        {"short comes before the match test", L"123", L"1", kShort, false},
        {"four and five", L"1234", L"12345", kMismatch, false},
        {"mismatch comes before Unicode", L"123\u00e9", L"1234", kMismatch, false},
        {"an accented letter twice", L"1234\u00e9", L"1234\u00e9", kUnicode, false},
        {"eight characters twice", L"abcd1234", L"abcd1234", kValid, true},
        {"nine characters twice: Next stays enabled", L"abcd12345", L"abcd12345", kLong, true},
        {"nine and eight: the length is said, Next stays off", L"abcd12345", L"abcd1234", kLong, false},
        {"64 characters", std::wstring(64, L'7'), std::wstring(64, L'7'), kLong, true},
    };
    for (const Case& c : cases) {
        const PinFieldsVerdict verdict = Varnock::WizardPinVerdict(c.pin, c.verify);
        EXPECT_EQ(verdict.status, c.status) << c.name;
        // Checked apart from the status because one does not follow from the other: two rows share
        // the length message but differ in Next, which is on for equal PINs and off for unequal
        // ones.
        EXPECT_EQ(verdict.enable, c.next) << c.name;
    }
}

// Unlike in the wizard, a PIN of nine characters disables the button here, and the verification's
// length counts as well: "12345678" with "123456789" gives the length message, not the mismatch.
// "1357" with "13579" makes sure that the whole texts are compared and not just their common
// beginning.
TEST(PersonalizeRules, ChangePinRulesInOrder) {
    struct Case {
        const char* name;
        std::wstring current, pin, verify;
        std::wstring status;
        bool ok;
    } cases[] = {
        {"only the current PIN", L"1234", L"", L"", kMissing, false},
        {"three characters twice", L"1234", L"123", L"123", kShort, false},
        {"nine characters twice: length before the match test", L"1234", L"123456789", L"123456789", kLong,
         false},
        {"a nine-character verification", L"1234", L"12345678", L"123456789", kLong, false},
        {"four and five beginning alike", L"1234", L"1357", L"13579", kMismatch, false},
        {"an accented letter twice", L"1234", L"135\u00e9", L"135\u00e9", kUnicode, false},
        {"valid without the current PIN", L"", L"1357", L"1357", kValid, false},
        {"valid with one character of the current PIN", L"1", L"1357", L"1357", kValid, true},
    };
    for (const Case& c : cases) {
        const PinFieldsVerdict verdict = Varnock::ChangePinVerdict(c.current, c.pin, c.verify);
        EXPECT_EQ(verdict.status, c.status) << c.name;
        // The current PIN never shows in the status, only here. With a valid new PIN, an empty
        // current PIN keeps OK off and a single character turns it on; whether it is right is for
        // the token to say.
        EXPECT_EQ(verdict.enable, c.ok) << c.name;
    }
}

// Positions count from 0, and -1 means no answer has to be reported, so Unicode in answer 2 gives
// 1. Empty braces in a row stand for three empty texts or three times false.
TEST(PersonalizeRules, QuestionPage) {
    const std::wstring none = Varnock::kNoQuestionChosen;
    const std::wstring pet = L"What was the name of your first pet?";
    struct Case {
        const char* name;
        std::array<std::wstring, 3> questions, answers;
        std::array<bool, 3> enabled, emptied;
        int nonAscii;
        std::wstring label;
        bool next;
    } cases[] = {
        {"all at the placeholder: Skip", {none, none, none}, {}, {}, {}, -1, L"Skip >", true},
        {"empty boxes count as not chosen", {L"", L"", L""}, {}, {}, {}, -1, L"Skip >", true},
        {"a question without its answer",
         {pet, none, none},
         {},
         {true, false, false},
         {},
         -1,
         L"Next >",
         false},
        {"a question with its answer",
         {pet, none, none},
         {L"Rex", L"", L""},
         {true, false, false},
         {},
         -1,
         L"Next >",
         true},
        {"a typed question counts",
         {none, none, L"Own?"},
         {L"", L"", L"mine"},
         {false, false, true},
         {},
         -1,
         L"Next >",
         true},
        {"two questions, one answered",
         {pet, pet, none},
         {L"Rex", L"", L""},
         {true, true, false},
         {},
         -1,
         L"Next >",
         false},
        {"back to the placeholder empties the answer",
         {none, none, none},
         {L"Rex", L"", L""},
         {},
         {true, false, false},
         -1,
         L"Skip >",
         true},
        {"Unicode in answer 2",
         {pet, pet, none},
         {L"Rex", L"M\u00fcller", L""},
         {true, true, false},
         {},
         1,
         L"",
         false},
        {"Unicode in an answer that is emptied is not reported",
         {pet, none, none},
         {L"Rex", L"M\u00fcller", L""},
         {true, false, false},
         {false, true, false},
         -1,
         L"Next >",
         true},
    };
    for (const Case& c : cases) {
        const Varnock::QuestionPageVerdict verdict = Varnock::QuestionPageVerdictFor(c.questions, c.answers);
        EXPECT_EQ(verdict.answerEnabled, c.enabled) << c.name;
        // An answer is marked as emptied only if there was text to remove. Without a question, an
        // empty answer is merely disabled, while "Rex" left under the placeholder is disabled and
        // marked.
        EXPECT_EQ(verdict.answerEmptied, c.emptied) << c.name;
        // Answers about to be emptied are passed over: "Müller" under the placeholder gives -1, so
        // the user gets no box about text that is going away. When an answer is reported, the
        // label is empty and Next is off.
        EXPECT_EQ(verdict.nonAsciiAnswer, c.nonAscii) << c.name;
        EXPECT_EQ(verdict.nextLabel, c.label) << c.name;
        EXPECT_EQ(verdict.nextEnabled, c.next) << c.name;
    }
}

// Gives the position of the first answer with one to three characters, or -1. An empty answer is
// not short, because its question may have been left out: "abcd", "", "xyz" gives 2. With "ab" and
// "xyz" both short, the first one wins and the result is 0.
TEST(PersonalizeRules, ShortAnswers) {
    struct Case {
        std::array<std::wstring, 3> answers;
        int expected;
    } cases[] = {
        {{L"", L"", L""}, -1},
        {{L"abcd", L"", L"xyz"}, 2},
        {{L"ab", L"xyz", L""}, 0},
        {{L"abcd", L"wxyz", L"1234"}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Varnock::FirstShortAnswer(c.answers), c.expected);
}

// One character too many is taken out just before the caret, where it was typed, and not from the
// end. In the third row x was typed in front of 128 characters and the caret stands at 1; x goes,
// the final b stays and the caret returns to 0. After a long paste, 128 characters remain and the
// caret goes to their end.
TEST(PersonalizeRules, QuestionBoxHeldTo128Characters) {
    struct Case {
        const char* name;
        std::wstring text;
        long caret;
        bool changed;
        std::wstring expected;
        long expectedCaret;
    } cases[] = {
        {"128 characters stay", std::wstring(128, L'a'), 128, false, std::wstring(128, L'a'), 128},
        {"a 129th typed at the end", std::wstring(128, L'a') + L"b", 129, true, std::wstring(128, L'a'), 128},
        {"a 129th typed in the middle", L"x" + std::wstring(127, L'a') + L"b", 1, true,
         std::wstring(127, L'a') + L"b", 0},
        {"a paste beyond", std::wstring(200, L'c'), 5, true, std::wstring(128, L'c'), 128},
    };
    for (const Case& c : cases) {
        // LimitQuestionText changes the text and the caret in place, so it works on copies and the
        // row keeps its input.
        std::wstring text = c.text;
        long caret = c.caret;
        EXPECT_EQ(Varnock::LimitQuestionText(text, caret), c.changed) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(caret, c.expectedCaret) << c.name;
    }
}

// The box counts characters but the token's limit is 128 bytes of UTF-8, so a question that fits
// the box may still be cut here. The cut falls between whole characters: after 42 three-byte
// characters only two bytes are left, too few for the four-byte one, and 126 bytes are stored.
// Sixty-four two-byte characters make exactly 128 and stay whole. The placeholder is stored as an
// empty text.
TEST(PersonalizeRules, QuestionAsTheTokenStoresIt) {
    // 127 ASCII characters and a two-byte one: 129 bytes, the last character
    // split by a cut at 128.
    const std::wstring split = std::wstring(127, L'q') + L"\u00e9";
    // 42 three-byte characters (126 bytes) and a four-byte one: 130 bytes.
    const std::wstring wide = std::wstring(42, L'\u20ac') + L"\U0001F600";
    struct Case {
        const char* name;
        std::wstring text;
        std::string expected;
    } cases[] = {
        {"the placeholder", Varnock::kNoQuestionChosen, ""},
        {"a question", L"Pet?", "Pet?"},
        {"128 bytes stay", std::wstring(128, L'q'), std::string(128, 'q')},
        {"a split character is left out", split, std::string(127, 'q')},
        {"a four-byte character after 126 bytes", wide, Varnock::WideToUtf8(std::wstring(42, L'\u20ac'))},
        {"whole within 128", std::wstring(64, L'\u00e9'), Varnock::WideToUtf8(std::wstring(64, L'\u00e9'))},
    };
    for (const Case& c : cases) {
        const std::string stored = Varnock::QuestionForToken(c.text);
        EXPECT_EQ(stored, c.expected) << c.name;
        // Decoding and encoding again must give the same bytes, which checks that the cut left no
        // half character at the end.
        EXPECT_EQ(Varnock::WideToUtf8(Varnock::Utf8ToWide(stored)), stored) << c.name << ": valid UTF-8";
    }
}

TEST(PersonalizeRules, RegistrationAndDownloadPages) {
    // The token's number goes into the query as upper-case hex digits without the dashes.
    EXPECT_EQ(Varnock::RegistrationPageAddress("https://register.test.invalid",
                                               Varnock::ParseTokenId("01-00-00-2A-FF")),
              "https://register.test.invalid/register-token.php?0100002AFF");
    // Both terms are globals that other tests in the same program may read, so they are saved here
    // and put back at the end. The checks in between are EXPECTs, which do not leave the test
    // early and skip the restoring.
    const std::string savedUsb = Varnock::UsbTokenTerm, savedSecurity = Varnock::UsbSecurityTokenTerm;
    struct Case {
        const char* term;
        std::string expected;
    } cases[] = {
        {"", "https://help.test.invalid/support/downloads.php"},
        {"Varnock", "https://maker.test.invalid/downloads"},
        {"Varnock Key", "https://help.test.invalid/support/downloads.php"},
    };
    for (const Case& c : cases) {
        // DownloadPageAddress takes no term as an argument; the result depends on the global set
        // here. Only the exact term "Varnock" leads to the first address; "Varnock Key" begins the
        // same way and still gets the second, as does an empty term.
        Varnock::UsbTokenTerm = c.term;
        Varnock::UsbSecurityTokenTerm = *c.term ? "security key" : "";
        EXPECT_EQ(Varnock::DownloadPageAddress("https://maker.test.invalid", "https://help.test.invalid"),
                  c.expected)
            << c.term;
    }
    Varnock::UsbTokenTerm = savedUsb;
    Varnock::UsbSecurityTokenTerm = savedSecurity;
}

TEST(PersonalizeRules, RegistrationNoticeNamesTheRole) {
    const std::wstring master = Varnock::RegistrationNoticeText(L"Varnock Key", 3);
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // the notice starts with this text.
    EXPECT_EQ(master.rfind(L"This Varnock Key is not registered to a GrandMaster. You must register to a "
                           L"GrandMaster",
                           0),
              0u);
    const std::wstring user = Varnock::RegistrationNoticeText(L"Varnock Key", 5);
    EXPECT_NE(user.find(L"If you do not have a Master we suggest"), std::wstring::npos);
    // Searches the whole notice, since the sentence found above would not show a GrandMaster named
    // elsewhere in it. With 3 as the second argument the notice names the GrandMaster, with 5 only
    // the Master.
    EXPECT_EQ(user.find(L"GrandMaster"), std::wstring::npos);
}

}  // namespace
