// The policy editor's rules: the checks before a save in their order, the
// duplicate ID's form, the saved usable-until time and its default, and the
// groups a policy distributes.
#include "client/policy/policy_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "token/master/operation_request.h"
#include "token/text.h"

namespace Varnock {
namespace {

// The baseline that the form cases start from: it passes the check as it stands, so a refusal
// comes from what a case changed. The duplicate ID is well formed although the purpose is
// registration, which lets a case switch the purpose to duplication alone and still pass.
PolicyForm Passing() {
    PolicyForm form;
    form.name = L"Art";
    form.nowMs = 1'000'000;
    form.usableUntilMs = 2'000'000;
    form.maxUsesText = L"1";
    form.purpose = kPurposeRegister;
    form.duplicateIdUtf8 = "12-00-00-00-07";
    return form;
}

TEST(PolicyRules, ChecksBeforeASaveInTheirOrder) {
    // The lambdas capture nothing, so they convert to the plain function pointer. An empty caption
    // marks a form that must be accepted, which is why there is no separate column for the
    // outcome.
    struct Case {
        const char* what;
        void (*change)(PolicyForm&);
        std::wstring caption;
        PolicyField focus;
    } cases[] = {
        {"passes", [](PolicyForm&) {}, L"", PolicyField::kNone},
        // Everything wrong at once: the name is told first.
        {"all wrong",
         [](PolicyForm& f) {
             f.name.clear();
             f.usableUntilMs = 0;
             f.lockChosen = true;
             f.purpose = kPurposeDistributeGroups;
         },
         L"Invalid Policy Name", PolicyField::kName},
        {"date before the lock",
         [](PolicyForm& f) {
             // One millisecond before now, 999'999 against 1'000'000, is already refused, while
             // the next case shows that now itself is accepted. The lock is chosen without its
             // data as well, so two checks would fail and the caption tells which one runs first.
             f.usableUntilMs = f.nowMs - 1;
             f.lockChosen = true;
         },
         L"Invalid Expiration Date", PolicyField::kUsableUntil},
        {"now is not passed", [](PolicyForm& f) { f.usableUntilMs = f.nowMs; }, L"", PolicyField::kNone},
        {"maximum uses left empty before the lock",
         [](PolicyForm& f) {
             f.maxUsesText.clear();
             f.lockChosen = true;
         },
         L"Invalid Maximum Uses", PolicyField::kMaxUses},
        {"lock before the duplicate ID",
         [](PolicyForm& f) {
             // Both the lock data and the duplicate ID are wrong here; the expected focus proves
             // that the lock is looked at first.
             f.lockChosen = true;
             f.purpose = kPurposeDuplicate;
             f.duplicateIdUtf8 = "bad";
         },
         L"Missing Personalization Info", PolicyField::kLockData},
        {"lock data given",
         [](PolicyForm& f) {
             f.lockChosen = true;
             f.lockGiven = true;
         },
         L"", PolicyField::kNone},
        {"duplicate ID",
         [](PolicyForm& f) { f.purpose = kPurposeDuplicate, f.duplicateIdUtf8 = "12-00-00-00-0"; },
         L"Invalid Duplicate ID", PolicyField::kDuplicateId},
        {"groups only for distribution", [](PolicyForm& f) { f.purpose = kPurposeDuplicate; }, L"",
         PolicyField::kNone},
        {"no group", [](PolicyForm& f) { f.purpose = kPurposeDistributeGroups; }, L"No Group Selected",
         PolicyField::kGroups},
        {"one group",
         [](PolicyForm& f) {
             f.purpose = kPurposeDistributeGroups;
             f.checkedGroups = 1;
         },
         L"", PolicyField::kNone},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps one case's changes out of the next.
        PolicyForm form = Passing();
        c.change(form);
        const PolicyRefusal refusal = CheckPolicyForm(form);
        EXPECT_EQ(c.caption.empty(), refusal.ok) << c.what;
        EXPECT_EQ(c.caption, refusal.caption) << c.what;
        EXPECT_EQ(c.focus, refusal.focus) << c.what;
    }
    // No purpose selected: refused without a message.
    PolicyForm none = Passing();
    // The rest of the form passes, so the refusal can only come from the purpose. A caller has to
    // look at ok, since an empty text does not mean that the form was accepted.
    none.purpose = -1;
    const PolicyRefusal refusal = CheckPolicyForm(none);
    EXPECT_FALSE(refusal.ok);
    EXPECT_TRUE(refusal.text.empty());
    // The lock text carries the token term.
    PolicyForm lock = Passing();
    lock.lockChosen = true;
    EXPECT_EQ(ApplyTokenTermsW(L"Personalization info for the remote USB token has not yet been specified. "
                               L"Please enter this data in order to continue."),
              CheckPolicyForm(lock).text);
}

TEST(PolicyRules, PurposesAndOperationTypes) {
    EXPECT_EQ(kOperationRegister, OperationTypeForPurpose(kPurposeRegister));
    EXPECT_EQ(kOperationDistributeGroups, OperationTypeForPurpose(kPurposeDistributeGroups));
    EXPECT_EQ(kOperationDuplicate, OperationTypeForPurpose(kPurposeDuplicate));
    // The purposes run from 0 to 2, so -1 and 3 are the nearest values outside on either side.
    EXPECT_EQ(-1, OperationTypeForPurpose(-1));
    EXPECT_EQ(-1, OperationTypeForPurpose(3));
    // An operation type can be valid and still have no purpose in the editor; it gives the same -1
    // as an unknown number.
    EXPECT_EQ(-1, PurposeForOperationType(kOperationModify));
    EXPECT_EQ(-1, PurposeForOperationType(50));
    // The two mappings must be inverses, or a saved policy would open in the editor with another
    // purpose.
    for (int purpose = 0; purpose < 3; ++purpose)
        EXPECT_EQ(purpose, PurposeForOperationType(OperationTypeForPurpose(purpose)));
    EXPECT_TRUE(PurposeShowsPersonalization(kPurposeRegister) && !PurposeShowsDuplicateId(kPurposeRegister));
    EXPECT_FALSE(PurposeShowsPersonalization(kPurposeDistributeGroups) ||
                 PurposeShowsDuplicateId(kPurposeDistributeGroups));
    EXPECT_TRUE(PurposeShowsPersonalization(kPurposeDuplicate) && PurposeShowsDuplicateId(kPurposeDuplicate));
}

// What the Maximum Uses field may hold: a whole number in the spin's range.
TEST(PolicyRules, MaximumUses) {
    const struct {
        const wchar_t* text;
        // Zero can stand for refusal because the value 0 is itself outside the range. 2000000001
        // would still fit in an int32_t and is refused by the range alone, while 99999999999 would
        // not fit at all.
        int32_t uses;  // 0: refused
    } cases[] = {
        {L"1", 1},           {L"2000000000", 2000000000}, {L" 25 ", 25},  {L"007", 7},
        {L"", 0},            {L"  ", 0},                  {L"abc", 0},    {L"12a", 0},
        {L"0", 0},           {L"2000000001", 0},          {L"99999999999", 0}, {L"-5", 0},
        {L"+5", 0},          {L"1.5", 0},                 {L"1 000", 0},
    };
    for (const auto& c : cases) {
        int32_t uses = 0;
        EXPECT_EQ(c.uses != 0, ParsePolicyUses(c.text, uses)) << c.text;
        // The output is compared only after success; what it holds after a refusal is not part of
        // the contract tested here.
        if (c.uses != 0) {
            EXPECT_EQ(c.uses, uses) << c.text;
        }
    }
}

TEST(PolicyRules, DuplicateIdForm) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"12-00-00-00-07", true},
        // Only the length and the hyphens' places are looked at.
        {"zz-zz-zz-zz-zz", true},
        {"12 00-00-00-07", false},
        {"12-00-00-00-7", false},
        {"12-00-00-00-077", false},
        {"1200000007", false},
        // 14 characters but 15 bytes in UTF-8.
        {"\xc3\xa4-00-00-00-07x", false},
        {"", false},
    };
    // The hyphens belong at byte offsets 2, 5, 8 and 11 of 14. The two-byte letter case has them
    // exactly there, so only its length of 15 bytes gets it refused.
    for (const Case& c : cases) EXPECT_EQ(c.ok, IsDuplicateIdForm(c.text)) << c.text;
}

TEST(PolicyRules, SavedUsableUntil) {
    struct Case {
        bool valid;
        int64_t seconds, saved;
    } cases[] = {
        {true, 1'800'000'000, 1'800'000'000}, {true, 0, 0},
        {true, 2147483646, 2147483646},       {true, 2147483647, kUndatedPolicyEnd},
        {true, -1, kUndatedPolicyEnd},        {false, 1'800'000'000, kUndatedPolicyEnd},
    };
    // Seconds from 0 to 2147483646 are kept. The largest 32-bit value, a negative time and an
    // invalid date all become the undated end.
    for (const Case& c : cases) EXPECT_EQ(c.saved, PolicyUsableUntil(c.valid, c.seconds)) << c.seconds;
}

// Midnight of the next calendar day, also across a day of 25 hours.
TEST(PolicyRules, DefaultUsableUntilIsTheNextMidnight) {
    const char* saved = std::getenv("TZ");
    // The value is copied before setenv, which may invalidate the string getenv returned.
    // Afterwards the old pointer serves only as a null test, to tell an unset TZ from an empty
    // one.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    auto local = [](int year, int month, int day, int hour) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        // With -1, mktime works out for itself whether summer time applies. The zero from the
        // initializer would claim standard time and put the summer dates an hour off.
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    EXPECT_EQ(local(2026, 6, 2, 0), DefaultUsableUntil(local(2026, 6, 1, 12)));
    EXPECT_EQ(local(2027, 1, 1, 0), DefaultUsableUntil(local(2026, 12, 31, 23)));
    // 25 October 2026 has 25 hours: its start plus 86400 s is 23:00.
    EXPECT_EQ(local(2026, 10, 26, 0), DefaultUsableUntil(local(2026, 10, 25, 12)));
    // The opposite case, a day of 23 hours: its start plus 86400 s would be 01:00 on the 30th, not
    // midnight.
    EXPECT_EQ(local(2026, 3, 30, 0), DefaultUsableUntil(local(2026, 3, 29, 1)));
    if (saved) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(PolicyRules, DistributedGroups) {
    std::vector<TokenGroup> groups;
    // The 201 groups G0 to G200 are one more than the 200 that are kept, each with its own ID.
    for (uint32_t i = 0; i < 201; ++i)
        groups.push_back({MakeTokenId(0x100 + i, 0x47), "G" + std::to_string(i), 1});
    std::vector<bool> all(201, true);
    const std::vector<TokenGroup> kept = CheckedPolicyGroups(groups, all);
    ASSERT_EQ(kMaxPolicyGroups, kept.size());
    EXPECT_EQ("G0", kept.front().name);
    EXPECT_EQ("G199", kept.back().name);
    std::vector<bool> some(201, false);
    // Index 200 lies past the limit, but only two groups are checked. G200 must survive, which
    // shows that the limit counts checked groups and not places in the list.
    some[3] = some[200] = true;
    const std::vector<TokenGroup> two = CheckedPolicyGroups(groups, some);
    ASSERT_EQ(2u, two.size());
    EXPECT_EQ("G3", two[0].name);
    EXPECT_EQ("G200", two[1].name);

    // The everyone group is left out of what can be distributed, and the others keep their order.
    const std::vector<TokenGroup> listed =
        DistributableGroups({{kEveryoneGroupId, "Everyone", 1}, groups[0], groups[1]});
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ(groups[0].id, listed[0].id);
}

}  // namespace
}  // namespace Varnock
