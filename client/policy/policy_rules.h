// The management policy editor's rules apart from its window: what the
// purpose choice means, the checks a policy passes before it is saved (in
// their order), and the values it is saved with.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

// Purpose choice items and the operation type each gives the request.
inline constexpr int kPurposeRegister = 0;
inline constexpr int kPurposeDistributeGroups = 1;
inline constexpr int kPurposeDuplicate = 2;
// -1 for no selection.
int OperationTypeForPurpose(int purpose);
// -1 for a type no purpose has.
int PurposeForOperationType(int type);
// Which purposes show the personalization row and the duplicate ID row.
bool PurposeShowsPersonalization(int purpose);
bool PurposeShowsDuplicateId(int purpose);

// A policy distributes at most this many groups (the first checked ones).
inline constexpr size_t kMaxPolicyGroups = 200;
// When a saved time cannot be told in 31 bits: 1 January 2038 06:00:00 UTC.
inline constexpr int64_t kUndatedPolicyEnd = 2145938400;

// Where a refusal sends the focus.
enum class PolicyField { kNone, kName, kUsableUntil, kMaxUses, kLockData, kDuplicateId, kGroups };

struct PolicyRefusal {
    bool ok = true;
    std::wstring caption;  // empty with text: refused without a message
    std::wstring text;
    PolicyField focus = PolicyField::kNone;
};

// What the editor shows when OK or a link button saves.
struct PolicyForm {
    std::wstring name;
    int64_t usableUntilMs = 0;  // the picker's time, and now, in ms since 1970
    int64_t nowMs = 0;
    std::wstring maxUsesText;  // as the field shows it
    bool lockChosen = false;  // "Lock token personalization right now"
    bool lockGiven = false;   // the request holds lock data
    int purpose = -1;
    std::string duplicateIdUtf8;
    size_t checkedGroups = 0;
};

// The first check the form fails, in the order they are made, else ok.
PolicyRefusal CheckPolicyForm(const PolicyForm& form);

// The maximum uses a policy may have.
inline constexpr int32_t kMinPolicyUses = 1;
inline constexpr int32_t kMaxPolicyUses = 2000000000;
// The field's text as a number of uses: digits only (spaces around them
// aside), from kMinPolicyUses to kMaxPolicyUses; false for anything else.
bool ParsePolicyUses(std::wstring_view text, int32_t& uses);

// 14 characters with "-" at 2, 5, 8 and 11 (the rest is not looked at here:
// ParseTokenId skips what is not a digit).
bool IsDuplicateIdForm(std::string_view utf8);

// The usable-until time a policy is saved with: seconds since 1970, or
// kUndatedPolicyEnd when the picked time is invalid, before 1970 or past
// 2147483646.
int64_t PolicyUsableUntil(bool valid, int64_t seconds);

// A new policy's usable-until time: the local midnight that starts the next
// calendar day after `now`.
std::time_t DefaultUsableUntil(std::time_t now);

// The groups a policy distributes: the checked ones in list order, at most
// kMaxPolicyGroups.
std::vector<TokenGroup> CheckedPolicyGroups(const std::vector<TokenGroup>& groups,
                                            const std::vector<bool>& checked);

// The Master's groups a policy can distribute: all but "Everyone".
std::vector<TokenGroup> DistributableGroups(std::vector<TokenGroup> groups);

}  // namespace Varnock
