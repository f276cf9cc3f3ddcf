/*
 * Decides for the PIN prompt which token kinds and rights are accepted, merges two check results
 * into one and words each outcome. PinFailureText reads the same codes that CombinedVerifyResult
 * ranks: 4 for blocked, 10 for wrong, 0 for no failure, and other values as a communication error.
 */
#include "client/prompt/prompt_rules.h"

#include "token/text.h"
#include "token/token_id.h"
#include "vault/status.h"

namespace Varnock {

bool KindPassesFilter(int kind, int filter) {
    return filter == kTokenKindAny || filter == kind ||
           (filter == kTokenKindMasterOrGrandMaster &&
            (kind == kTokenKindGrandMaster || kind == kTokenKindMaster));
}

bool VerificationSupported(uint8_t wantedRights, int32_t managementNumber) {
    constexpr uint8_t kKnown = kRightPin | kRightAnswer | kRightOnlineApproval | kRightOfflineUse;
    // One unknown bit refuses the whole request, even next to known ones: 0x02 fails alone or
    // combined. No rights at all pass.
    if (wantedRights & ~kKnown) return false;
    return !((wantedRights & kRightOfflineUse) && managementNumber > 0);
}

std::wstring ConnectTokenText(bool expectedToken, int kindFilter) {
    const wchar_t* text;
    // An expected token wins over the kind filter, which is then not looked at. Filters without a
    // case below, 4 among them, get the general text.
    if (expectedToken) {
        text = L"Reconnect the expected USB token in order to continue.";
    } else {
        switch (kindFilter) {
            case 1:
                text = L"Connect a Master or GrandMaster to continue.";
                break;
            case 2:
                text = L"Please connect a GrandMaster to continue.";
                break;
            case 3:
                text = L"Please connect a Master to continue.";
                break;
            case 5:
                text = L"Please connect a user USB token to continue.";
                break;
            default:
                text = L"Please connect a USB security token to continue.";
                break;
        }
    }
    return ApplyTokenTermsW(text);
}

int CombinedVerifyResult(int pinResult, int answerResult) {
    // Blocked outranks wrong, whichever check it came from: PIN 10 with answer 4 gives 4. Among
    // other codes the PIN's comes first: 5 and 7 give 5, 0 and 7 give 7.
    if (pinResult == 4 || answerResult == 4) return 4;
    if (pinResult == 10 || answerResult == 10) return 10;
    return pinResult != 0 ? pinResult : answerResult;
}

std::wstring PinFailureText(int code, int triesLeft, const std::wstring& word) {
    if (code == 0) return {};
    if (code == 10) {
        // Zero tries passes both tests and reaches the blocked text, so the entry that used up the
        // last try is reported as a block although its code is 10, not 4.
        if (triesLeft == 1)
            return L"The " + word + L" you specified was incorrect. There is 1 try remaining.";
        if (triesLeft != 0)
            return L"The " + word + L" you specified was incorrect. There are " + std::to_wstring(triesLeft) +
                   L" tries remaining.";
        return L"The " + word + L" you specified was incorrect. The " + word +
               L" is now blocked because it was entered wrong too many times.";
    }
    if (code == 4) return L"The " + word + L" could not be verified because it is blocked.";
    return ApplyTokenTermsW(L"There was an error while communicating with the USB token. Please try again.");
}

std::wstring ApprovalFailureText(int lastServerResult) {
    // Only this result points to the token; other codes, a timeout included, are put down to the
    // connection.
    if (lastServerResult == kErrorNotSupported)
        return ApplyTokenTermsW(
            L"There was an error while requesting remote approval from the server. The USB token does not "
            L"appear to support this feature.");
    return L"There was an error while requesting remote approval from the server. Please check your Internet "
           L"connectivity and try again.";
}

}  // namespace Varnock
