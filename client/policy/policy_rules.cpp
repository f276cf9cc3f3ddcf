/*
 * Turns the editor's purpose choice into an operation type and the rows to show, checks a form
 * before it is saved and derives the values it is saved with. The purpose functions read one small
 * table, and CheckPolicyForm goes through it too, so a purpose the table does not hold is refused.
 * Failures come back as return values: -1, false, or a PolicyRefusal that names the field to
 * focus. No state is kept between calls.
 */
#include "client/policy/policy_rules.h"

#include <algorithm>

#include "token/master/operation_request.h"
#include "token/text.h"

namespace Varnock {
namespace {

struct PurposeRow {
    int type;
    bool personalization;
    bool duplicateId;
};
// A row's position is the purpose choice item, so the order must match kPurposeRegister,
// kPurposeDistributeGroups and kPurposeDuplicate (0, 1, 2).
constexpr PurposeRow kPurposes[] = {
    {kOperationRegister, true, false},
    {kOperationDistributeGroups, false, false},
    {kOperationDuplicate, true, true},
};

// Null for -1 (no selection) and for items past the table, so a caller has to test the row before
// reading it.
const PurposeRow* Purpose(int purpose) {
    if (purpose < 0 || purpose >= static_cast<int>(std::size(kPurposes))) return nullptr;
    return &kPurposes[purpose];
}

PolicyRefusal Refuse(const wchar_t* caption, std::wstring text, PolicyField focus) {
    return {false, caption, std::move(text), focus};
}

}  // namespace

int OperationTypeForPurpose(int purpose) {
    const PurposeRow* row = Purpose(purpose);
    return row ? row->type : -1;
}

int PurposeForOperationType(int type) {
    for (size_t i = 0; i < std::size(kPurposes); ++i)
        if (kPurposes[i].type == type) return static_cast<int>(i);
    return -1;
}

bool PurposeShowsPersonalization(int purpose) {
    const PurposeRow* row = Purpose(purpose);
    return row && row->personalization;
}

bool PurposeShowsDuplicateId(int purpose) {
    const PurposeRow* row = Purpose(purpose);
    return row && row->duplicateId;
}

PolicyRefusal CheckPolicyForm(const PolicyForm& form) {
    if (form.name.empty())
        return Refuse(L"Invalid Policy Name", L"A policy name must be specified in order to continue.",
                      PolicyField::kName);
    // Equal times pass: a policy counts as expired only when its time is strictly before now.
    if (form.usableUntilMs < form.nowMs)
        return Refuse(
            L"Invalid Expiration Date",
            L"The expiration date for this policy has already passed. Please choose a later date in "
            L"order to continue.",
            PolicyField::kUsableUntil);
    if (int32_t uses = 0; !ParsePolicyUses(form.maxUsesText, uses))
        return Refuse(L"Invalid Maximum Uses",
                      L"The maximum uses must be a whole number from 1 to 2000000000. Please enter one in order "
                      L"to continue.",
                      PolicyField::kMaxUses);
    if (form.lockChosen && !form.lockGiven)
        return Refuse(L"Missing Personalization Info",
                      ApplyTokenTermsW(L"Personalization info for the remote USB token has not yet been "
                                       L"specified. Please enter this data in order to continue."),
                      PolicyField::kLockData);
    const int type = OperationTypeForPurpose(form.purpose);
    // With no purpose selected the type is -1, and the form is refused silently here, before the
    // checks that depend on the type.
    if (type < 0) return Refuse(L"", L"", PolicyField::kNone);
    if (type == kOperationDuplicate && !IsDuplicateIdForm(form.duplicateIdUtf8))
        return Refuse(L"Invalid Duplicate ID", L"Please enter a valid duplicate ID in order to continue.",
                      PolicyField::kDuplicateId);
    if (type == kOperationDistributeGroups && form.checkedGroups == 0)
        return Refuse(L"No Group Selected",
                      L"At least one group must be selected for group distribution policies. Please select a "
                      L"group in order to continue.",
                      PolicyField::kGroups);
    return {};
}

bool ParsePolicyUses(std::wstring_view text, int32_t& uses) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(L' ') - first + 1);
    // Ten digits are enough for the largest allowed value and keep the sum at 9999999999 or less,
    // which fits int64_t, so the loop cannot overflow. Leading zeros count: 0000000005 gives 5,
    // but one more zero is refused.
    if (text.size() > 10) return false;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value < kMinPolicyUses || value > kMaxPolicyUses) return false;
    // Written only on success, so after a refusal the caller's value is unchanged.
    uses = static_cast<int32_t>(value);
    return true;
}

bool IsDuplicateIdForm(std::string_view utf8) {
    if (utf8.size() != 14) return false;
    for (size_t at : {2, 5, 8, 11})
        if (utf8[at] != '-') return false;
    return true;
}

int64_t PolicyUsableUntil(bool valid, int64_t seconds) {
    // The upper bound is inclusive: 2147483646 is kept, 2147483647 becomes kUndatedPolicyEnd.
    return valid && seconds >= 0 && seconds <= 2147483646 ? seconds : kUndatedPolicyEnd;
}

std::time_t DefaultUsableUntil(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // This may run past the month's end: 31 January becomes day 32, which mktime normalises to 1
    // February.
    local.tm_mday += 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;  // the next day's own offset
    return std::mktime(&local);
}

std::vector<TokenGroup> CheckedPolicyGroups(const std::vector<TokenGroup>& groups,
                                            const std::vector<bool>& checked) {
    std::vector<TokenGroup> out;
    // Stops at the end of the shorter list, so a group without a check mark entry counts as
    // unchecked. The limit counts groups taken, not rows passed: with 250 checked, the first 200
    // are returned.
    for (size_t i = 0; i < groups.size() && i < checked.size() && out.size() < kMaxPolicyGroups; ++i)
        if (checked[i]) out.push_back(groups[i]);
    return out;
}

std::vector<TokenGroup> DistributableGroups(std::vector<TokenGroup> groups) {
    std::erase_if(groups, [](const TokenGroup& group) { return group.id == kEveryoneGroupId; });
    return groups;
}

}  // namespace Varnock
