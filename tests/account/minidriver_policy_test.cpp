// The minidriver policy: readers, the PIN rules and the event source.
#include "account/minidriver_policy.h"

#include <gtest/gtest.h>

#include "account/strings.h"
#include "platform/event_log.h"
#include "tests/account/policy_folder.h"

namespace {

// Writes policy values through PolicyFolder and checks what the readers and the PIN check make of
// them. The first test covers numbers, strings and the defaults used when a value is absent or
// can't be read. The second runs a table of PINs through CheckPinComplexity, which reads its
// limits from the same policy. No reload stands between a write and a read, so each new policy
// must take effect at once.
TEST(MinidriverPolicy, Readers) {
    PolicyFolder policy;
    EXPECT_EQ(4u, ReadPolicyDword("PinMinLength", 4));  // no key
    EXPECT_EQ("", ReadPolicyString("RegistrationPolicy"));
    policy.Write(
        "PinMinLength=6\nPinMaxAge=-1\nPinMaxLength=0x10\nTooBig=4294967296\nWord=six\n"
        "RegistrationPolicy=03-01-02-03-04-05\n"
        "PinComplexityMessage=Use six digits.\\nNo repeats.\n"
        "ManagementServer=manage.corp.test\n");
    // -1 wraps to 0xFFFFFFFF and 0x10 is read as hexadecimal, 16. 4294967296 is 2^32, one more
    // than a uint32_t holds. The default of 77 occurs nowhere in the policy text, so it can't be
    // mistaken for a value that was read.
    struct DwordCase {
        const char* name;
        uint32_t expected;
    } dwords[] = {
        {"PinMinLength", 6},  {"PinMaxAge", 0xFFFFFFFFu},
        {"PinMaxLength", 16}, {"TooBig", 77},  // more than 32 bits: the default
        {"Word", 77},         {"Absent", 77},
    };
    for (const DwordCase& c : dwords) EXPECT_EQ(c.expected, ReadPolicyDword(c.name, 77)) << c.name;
    EXPECT_EQ("03-01-02-03-04-05", ReadPolicyString("RegistrationPolicy"));
    // A backslash-n becomes LF CR in place: the text keeps its length and shows two lines.
    EXPECT_EQ("Use six digits.\n\rNo repeats.", ReadPolicyString("PinComplexityMessage"));
    EXPECT_EQ(L"manage.corp.test", ReadPolicyWideString("ManagementServer"));
    EXPECT_EQ(L"", ReadPolicyWideString("PinExpiredMessage"));
    // Read afresh at every use.
    policy.Write("PinMinLength=5\n");
    // The default here is 4, so 5 can only come from the rewritten policy.
    EXPECT_EQ(5u, ReadPolicyDword("PinMinLength", 4));
}

TEST(MinidriverPolicy, CheckPinComplexity) {
    PolicyFolder policy;
    // Without a policy the length must be 4 to 8 bytes; these are the two texts for those limits.
    const std::wstring tooShort4 = LoadFormattedString(3110, 4);
    const std::wstring tooLong8 = LoadFormattedString(3111, 8);
    const std::wstring classes = LoadFormattedString(3106);
    // Four classes count: lower, upper, digits and special. "abcd1234" has two and fails a minimum
    // of three, "Abcd1234" has three and passes. Lengths are in bytes: the accented letter takes
    // two in UTF-8, so "abcd12" plus that letter is 8 and just fits. A minimum of five fails even
    // "aB3$", which has all four.
    struct Case {
        const char* name;
        std::string policy;  // empty: no key
        std::string pin;
        bool ok;
        std::wstring message;
    } cases[] = {
        {"no key: 4 bytes", "", "1234", true, L""},
        {"no key: 8 bytes of any classes", "", "aB3$aB3$", true, L""},
        {"no key: 3 bytes", "", "123", false, tooShort4},
        {"no key: 9 bytes", "", "123456789", false, tooLong8},
        {"three classes: lower and digits", "PinMinCharacterTypes=3\n", "abcd1234", false, classes},
        {"three classes: one upper in place of a lower", "PinMinCharacterTypes=3\n", "Abcd1234", true, L""},
        {"three classes: a byte of 0x80 counts as special", "PinMinCharacterTypes=3\n", "abcd12\xC3\xA9",
         true, L""},
        {"special required: letters only", "PinRequireSpecialChars=1\n", "abcdefg", false, classes},
        {"special required: one punctuation", "PinRequireSpecialChars=1\n", "abc.defg", true, L""},
        {"upper required", "PinRequireUppercase=1\n", "abcd", false, classes},
        {"digits required", "PinRequireNumerical=1\n", "abcD", false, classes},
        {"lower required", "PinRequireLowercase=1\n", "ABC1", false, classes},
        {"own lengths", "PinMinLength=6\nPinMaxLength=12\n", "12345", false, LoadFormattedString(3110, 6)},
        {"own lengths, long", "PinMinLength=6\nPinMaxLength=12\n", "1234567890123", false,
         LoadFormattedString(3111, 12)},
        {"more classes than exist", "PinMinCharacterTypes=5\n", "aB3$", false, classes},
    };
    for (const Case& c : cases) {
        // Removing the key is not the same as writing an empty one: these rows test the built-in
        // limits with no key there at all.
        if (c.policy.empty())
            policy.Remove();
        else
            policy.Write(c.policy);
        // The marker shows that an accepted PIN leaves the caller's message alone; a refused one
        // must replace it with the expected text.
        std::wstring message = L"untouched";
        EXPECT_EQ(c.ok, CheckPinComplexity(c.pin, &message)) << c.name;
        EXPECT_EQ(c.ok ? L"untouched" : c.message, message) << c.name;
        // The message is optional, and leaving it out must not change the verdict.
        EXPECT_EQ(c.ok, CheckPinComplexity(c.pin, nullptr)) << c.name;
    }
}

}  // namespace
