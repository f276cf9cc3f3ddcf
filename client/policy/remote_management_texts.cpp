/*
 * Builds the wording for a connected token's request and decides whether the owner is asked about
 * it. IsQueuedChange is the one test that separates queued changes from policies; the question,
 * the applying status and the approval rule all branch on it. Showing the texts is left to the
 * caller.
 */
#include "client/policy/remote_management_texts.h"

#include "token/master/operation_request.h"
#include "token/text.h"

namespace Varnock {

bool IsQueuedChange(const ManagementPolicy& request) {
    return request.request.type == kOperationModify;
}

bool AsksBeforeApplying(int approvalItem, const ManagementPolicy& request) {
    // Other items, kApproveNothing included, give false: the request then goes ahead without a
    // question, it is not refused.
    return approvalItem == kApproveEverything ||
           (approvalItem == kApprovePolicies && !IsQueuedChange(request));
}

std::wstring RemoteTokenWord(const TokenId& id) {
    switch (ClassifyTokenId(id)) {
        case kTokenKindGrandMaster:
            return L"GrandMaster";
        case kTokenKindMaster:
            return L"Master";
        default:
            return ApplyTokenTermsW(L"USB token");
    }
}

std::wstring PendingOperationQuestion(const ManagementPolicy& request) {
    const std::wstring word = RemoteTokenWord(request.target);
    const std::wstring id = Utf8ToWide(FormatTokenId(request.target));
    const std::wstring name = Utf8ToWide(request.name);
    // For queued changes the name is shown as the token's description, for a policy as the
    // policy's own name. Token terms are applied to fixed text alone, so a name that happens to
    // contain such a term appears as it was given.
    if (IsQueuedChange(request))
        return L"A " + word +
               ApplyTokenTermsW(
                   L" has connected to the server and is ready to receive its pending management "
                   L"changes.\n\nUSB token Description: ") +
               name + L"\nUnique ID: " + id + L"\n\nWould you like to continue?";
    return L"A " + word + L" has connected to the server and is requesting to receive the '" + name +
           L"' management policy.\n\nUnique ID: " + id + L"\n\nWould you like to continue?";
}

std::wstring ApplyingStatus(const ManagementPolicy& request) {
    const std::wstring name = Utf8ToWide(request.name);
    if (IsQueuedChange(request)) return L"Applying management changes to '" + name + L"'...";
    return L"Applying '" + name + L"' management policy to " + Utf8ToWide(FormatTokenId(request.target)) +
           L"...";
}

std::wstring WaitingForTokensStatus() {
    return ApplyTokenTermsW(
        L"Waiting for USB tokens to connect that have pending management changes or requests for management "
        L"policies...");
}

std::wstring ApplyFailedText(const TokenId& requester) {
    const int kind = ClassifyTokenId(requester);
    // This kind is handled first because its message gives a hardware version as the reason; the
    // other kinds share one sentence and differ only in the word.
    if (kind == kTokenKindGrandMaster)
        return L"There was an error while communicating with the remote GrandMaster. This feature is only "
               L"supported by hardware version 7.2 or later.";
    const std::wstring word = kind == kTokenKindMaster ? L"Master" : ApplyTokenTermsW(L"USB token");
    return L"There was an error while communicating with the remote " + word +
           L". The management settings were not applied.";
}

}  // namespace Varnock
